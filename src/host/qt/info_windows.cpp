// The information window's live lines and the information dialog.

#include "host/qt/info_windows.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QListWidget>
#include <QVBoxLayout>

#include "host/qt/information.h"
#include "host/qt/qt_host.h"
#include "host/qt/ui_texts.h"

namespace koru {

// Shows the program's state in two ways: a tool window whose five labels are rewritten through
// set_line, and a modal dialog that fills its list once from information_lines() when opened.
InfoWindow::InfoWindow() {
  setWindowFlags(Qt::Tool);
  setWindowTitle(ui("デバッグ情報"));
  auto* layout = new QVBoxLayout(this);
  QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  // Taken by reference, so that each new label lands in lines_, where set_line and line expect to
  // find it.
  for (QLabel*& l : lines_) {
    l = new QLabel(this);
    l->setFont(mono);
    l->setMinimumWidth(300);
    layout->addWidget(l);
  }
}

void InfoWindow::set_line(int line, const QString& text) {
  // Valid lines are 0 to 4; another number is ignored here and reads as an empty string in line().
  if (line >= 0 && line < 5) lines_[line]->setText(text);
}

QString InfoWindow::line(int line) const { return line >= 0 && line < 5 ? lines_[line]->text() : QString(); }

void show_information(QWidget* parent) {
  QDialog dialog(parent);
  dialog.setWindowTitle(ui("KORU環境"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* list = new QListWidget(&dialog);
  list->setObjectName("list1144");
  for (const std::string& l : information_lines()) list->addItem(qstr(l));
  list->setMinimumSize(520, 360);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  dialog.exec();
}

}  // namespace koru
