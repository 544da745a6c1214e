// The write guard's Qt dialog and its answers.

#include "host/qt/guard_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "guard/virus_warn.h"
#include "host/qt/qt_host.h"
#include "host/qt/ui_texts.h"

namespace koru {

// Asks whether a write may go ahead and turns the way the dialog ended into a GuardAnswer.
// ask_guard_question blocks in exec() until a button, Escape or the close box ends the dialog, and
// answer() then combines the result with the check box. A dialog that was not accepted counts as a
// refusal.
GuardDialog::GuardDialog(std::string_view text, QWidget* parent) : QDialog(parent) {
  setWindowTitle(ui(kGuardCaption));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  text_ = new QLabel(ui(text), this);
  text_->setObjectName("text1147");
  layout->addWidget(text_);
  layout->addWidget(new QLabel(ui("ユーザーの意図する動作でない場合には\nウイルスの疑いがあります。"), this));
  layout->addWidget(new QLabel(ui("この書き込みを許可しますか？"), this));
  silence_ = new QCheckBox(ui(kGuardSilenceLabel), this);
  silence_->setObjectName("check1146");
  layout->addWidget(silence_);
  auto* buttons = new QHBoxLayout;
  allow_ = new QPushButton(ui(kGuardAllowLabel), this);
  refuse_ = new QPushButton(ui(kGuardRefuseLabel), this);
  // Return presses this button unless the focus is on the other one.
  allow_->setDefault(true);
  allow_->setAutoDefault(true);
  buttons->addStretch();
  buttons->addWidget(allow_);
  buttons->addWidget(refuse_);
  layout->addLayout(buttons);
  connect(allow_, &QPushButton::clicked, this, &QDialog::accept);
  connect(refuse_, &QPushButton::clicked, this, &QDialog::reject);
}

GuardAnswer GuardDialog::answer() const {
  if (result() == QDialog::Accepted) {
    return silence_->isChecked() ? GuardAnswer::kAllowAndSilence : GuardAnswer::kAllow;
  }
  return GuardAnswer::kRefuse;  // the check box counts only with "許可する"
}

GuardAnswer ask_guard_question(std::string_view text, QWidget* parent) {
  GuardDialog dialog(text, parent);
  dialog.exec();
  // The dialog lives until this function returns, so its check box can still be read after exec().
  return dialog.answer();
}

}  // namespace koru
