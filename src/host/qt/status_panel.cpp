// The status panel widget: the drives, lamps, LEDs, eject buttons and the power button.

#include "host/qt/status_panel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>

#include "host/qt/disk_menu.h"
#include "host/qt/koru_window.h"
#include "host/qt/qt_host.h"
#include "host/qt/ui_texts.h"
#include "machine/machine_state.h"
#include "storage/disk_image.h"

namespace koru {
namespace {

// The three lamp pictures: a round dot of 8 x 8 pixels on light grey.
const QPixmap& lamp_picture(Lamp value) {
  // The pictures are made once, at the first call, and not at program start, because a QPixmap
  // needs the Qt application to exist.
  static const std::array<QPixmap, 3> pictures = [] {
    std::array<QPixmap, 3> p;
    // A Lamp value is the index into this table, so the order black, green, red must stay in step
    // with the enumeration.
    const QColor colours[3] = {Qt::black, QColor(0, 200, 0), QColor(230, 0, 0)};
    for (int i = 0; i < 3; ++i) {
      p[i] = QPixmap(8, 8);
      p[i].fill(QColor(192, 192, 192));
      QPainter g(&p[i]);
      g.setRenderHint(QPainter::Antialiasing);
      g.setPen(Qt::NoPen);
      g.setBrush(colours[i]);
      // A circle 7 pixels wide set in by 0.5 is centred in the 8 x 8 square and leaves room for
      // its smoothed edge.
      g.drawEllipse(QRectF(0.5, 0.5, 7, 7));
    }
    return p;
  }();
  return pictures[value];
}

// The open-file filter of the EXT setting ("name|patterns|name|patterns||") in Qt's form.
QString qt_filter(const std::string& ext) {
  // For example "Disk (*.xdf)|*.xdf;*.dim||" splits into a name, its patterns and two empty parts.
  // The first pair becomes "Disk (*.xdf *.XDF *.dim *.DIM)", and the empty name after it ends the
  // loop.
  QStringList parts = qstr(ext).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty()) break;
    // Host file names are case-sensitive: each pattern is offered in both cases.
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      for (const QString& c : {p.toLower(), p.toUpper()}) {
        // A pattern without letters, such as *.*, is the same in both cases and is listed once.
        if (!patterns.contains(c)) patterns << c;
      }
    }
    // The name may carry its own list in parentheses; Qt takes the patterns from there.
    QString name = parts[i];
    int open = name.indexOf('(');
    if (open >= 0) name = name.left(open).trimmed();
    filters << name + " (" + patterns.join(' ') + ")";
  }
  return filters.join(";;");
}

}  // namespace

void apply_chosen_image(int drive, const std::string& path, bool read_only) {
  FloppyDrive& f = machine.floppy[drive];
  // The protection left from the earlier choice is taken off before a new image goes in. The new
  // choice is set last, so it holds whatever the insertion does to the status bits.
  kDriveWriteProtected.set(f.status_bits, false);
  if (path != f.image_name.c_str()) {
    f.inserted_flag = 1;
    insert_image(drive, path);
  }
  kDriveWriteProtected.set(f.status_bits, read_only);
}

// Builds the controls with the lamps off and "no disk" on the drives; refresh() fills in the real
// state. The window is not passed on as Qt parent, so it does not delete the panel.
StatusPanel::StatusPanel(CKoruDlg& window) : window_(window) {
  setWindowFlags(Qt::Tool);
  setWindowTitle("X68000");
  auto* top = new QVBoxLayout(this);

  auto* fdd = new QGroupBox("FDD", this);
  auto* grid = new QGridLayout(fdd);
  for (int d = 0; d < 4; ++d) {
    drives_[d] = new QPushButton("no disk", fdd);
    drives_[d]->setMinimumWidth(220);
    // The panel's buttons take no keyboard focus, so a click on one does not draw later key
    // presses to it.
    drives_[d]->setFocusPolicy(Qt::NoFocus);
    access_[d] = lamp("access");
    ejects_[d] = new QPushButton("EJECT", fdd);
    ejects_[d]->setFocusPolicy(Qt::NoFocus);
    eject_lamps_[d] = lamp("eject");
    grid->addWidget(new QLabel(QString("%1:").arg(d), fdd), d, 0);
    grid->addWidget(drives_[d], d, 1);
    grid->addWidget(access_[d], d, 2);
    grid->addWidget(ejects_[d], d, 3);
    grid->addWidget(eject_lamps_[d], d, 4);
    connect(drives_[d], &QPushButton::clicked, this, [this, d] { choose_image(d); });
    // The eject comes before the refresh, which reads the drive's new state; then the main window
    // is made active again to get the keyboard back.
    connect(ejects_[d], &QPushButton::clicked, this, [this, d] {
      eject_image(d);
      refresh();
      window_.activateWindow();
    });
  }
  top->addWidget(fdd);

  auto* row = new QHBoxLayout;
  auto* hdd = new QGroupBox("HDD", this);
  auto* hdd_row = new QHBoxLayout(hdd);
  hard_disk_ = lamp("HD");
  hdd_row->addWidget(hard_disk_);
  hdd_row->addWidget(new QLabel("HD", hdd));
  row->addWidget(hdd);

  auto* keys = new QGroupBox(this);
  auto* keys_row = new QHBoxLayout(keys);
  // The order must match view_.leds, since refresh() pairs the two by index. The texts are also
  // the keys that ui() looks up for translation.
  const char* names[7] = {"かな", "ローマ字", "コード", "CAPS", "INS", "ひらがな", "全角"};
  for (int i = 0; i < 7; ++i) {
    leds_[i] = lamp(names[i]);
    keys_row->addWidget(leds_[i]);
    keys_row->addWidget(new QLabel(ui(names[i]), keys));
  }
  row->addWidget(keys);
  top->addLayout(row);

  auto* state = new QHBoxLayout;
  display_mode_ = lamp("display mode: green 15 kHz, red 31 kHz");
  timer_ = lamp("timer");
  power_ = lamp("power");
  state->addWidget(display_mode_);
  state->addWidget(timer_);
  state->addWidget(power_);
  state->addStretch();
  auto* power_button = new QPushButton("power", this);
  power_button->setFocusPolicy(Qt::NoFocus);
  connect(power_button, &QPushButton::clicked, this, [this] { window_.command(kCmdPower); });
  state->addWidget(power_button);
  top->addLayout(state);
  note_ = new QLabel(this);
  note_->setObjectName("note");
  // Selectable text lets the user copy a path out of the note.
  note_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  note_->setWordWrap(true);
  note_->hide();
  top->addWidget(note_);
}

// An empty text hides the label, so it takes no room in the layout.
void StatusPanel::show_note(const QString& text) {
  note_->setText(text);
  note_->setVisible(!text.isEmpty());
}

QString StatusPanel::note() const { return note_->text(); }

QLabel* StatusPanel::lamp(const char* tip) {
  auto* l = new QLabel(this);
  l->setFixedSize(8, 8);
  l->setToolTip(ui(tip));
  set(l, kLampOff);
  return l;
}

void StatusPanel::set(QLabel* lamp, Lamp value) {
  // The value is kept as a property beside the picture, because shown() could not tell it from the
  // pixmap.
  lamp->setProperty("lamp", static_cast<int>(value));
  lamp->setPixmap(lamp_picture(value));
}

Lamp StatusPanel::shown(const QLabel* lamp) { return static_cast<Lamp>(lamp->property("lamp").toInt()); }

// Takes one snapshot of the machine and draws every control from it, so the names and lamps belong
// together. view() returns the same snapshot until the next call.
void StatusPanel::refresh() {
  view_ = refresh_panel_view();
  for (int d = 0; d < 4; ++d) {
    drives_[d]->setText(qstr(view_.drive_names[d]));
    drives_[d]->setToolTip(qstr(view_.drive_names[d]));
    set(access_[d], view_.access[d]);
    set(eject_lamps_[d], view_.eject[d]);
  }
  set(hard_disk_, view_.hard_disk);
  // Without valid LED values the seven lamps keep what they showed last.
  if (view_.leds_valid) {
    for (int i = 0; i < 7; ++i) set(leds_[i], view_.leds[i]);
  }
  set(display_mode_, view_.display_mode);
  set(timer_, view_.timer);
  set(power_, view_.power);
}

void StatusPanel::choose_image(int drive) {
  // exec() below runs its own event loop, so this method can be entered again while the dialog is
  // open. The second call only brings the main window forward.
  if (choosing_) {
    window_.activateWindow();
    return;
  }
  choosing_ = true;
  QFileDialog dialog(this, QString("FD%1").arg(drive));
  dialog.setOption(QFileDialog::DontUseNativeDialog);  // for the read-only box
  dialog.setFileMode(QFileDialog::ExistingFile);
  // A name typed without a suffix gets this one: GAME becomes GAME.XDF.
  dialog.setDefaultSuffix("XDF");
  dialog.setNameFilter(qt_filter(machine.options.ext.c_str()));
  const FloppyDrive& f = machine.floppy[drive];
  // Neither the kNoDisk text nor an empty name is a file to select, so for these the dialog starts
  // in the folder of the last image, if one is known.
  if (std::string(f.image_name.c_str()) != kNoDisk && f.image_name.c_str()[0] != '\0') {
    dialog.selectFile(qstr(f.image_name.c_str()));
  } else if (!last_image_folder().isEmpty()) {
    dialog.setDirectory(last_image_folder());  // where the last image came from
  }
  auto* read_only = new QCheckBox(ui("読み取り専用"), &dialog);
  read_only->setObjectName("read_only");
  // Qt's own dialog is laid out in a grid; the box gets a new row below the others, and -1
  // stretches it to the last column.
  if (auto* layout = qobject_cast<QGridLayout*>(dialog.layout())) {
    layout->addWidget(read_only, layout->rowCount(), 0, 1, -1);
  }
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    // The box belongs to the dialog, so its state is read here, before the dialog goes out of
    // scope.
    insert_user_image(window_, drive, dialog.selectedFiles().first().toStdString(), read_only->isChecked());
    refresh();
  }
  choosing_ = false;
  window_.activateWindow();
}

void StatusPanel::closeEvent(QCloseEvent* e) {
  // Closing the panel only hides it; the host menu shows it again.
  e->accept();
  // Unticks the menu entry, which would otherwise still show the panel as open.
  if (QAction* a = window_.action(kCmdStatusPanel)) a->setChecked(false);
}

// A click on the panel would leave it the active window; handing that back keeps the keyboard with
// the main window.
void StatusPanel::mousePressEvent(QMouseEvent* e) {
  QWidget::mousePressEvent(e);
  window_.activateWindow();
}

}  // namespace koru
