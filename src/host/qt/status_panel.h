#pragma once
// The status panel: the machine's front panel beside the main window (floppy drives with
// their lamps and eject buttons, the hard-disk lamp, the keyboard's LEDs, the state lamps
// and the power button).

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <string>

#include "host/qt/panel_lamps.h"

namespace koru {

class CKoruDlg;

class StatusPanel : public QWidget {
 public:
  explicit StatusPanel(CKoruDlg& window);

  // Reloads every name and lamp from the machine.
  void refresh();
  // The insert dialog of a drive: a disk image, optionally read-only.
  void choose_image(int drive);
  // A short line at the panel's foot (a screenshot's path), until the next one.
  void show_note(const QString& text);
  QString note() const;

  QPushButton* drive_button(int drive) const { return drives_[drive]; }
  QPushButton* eject_button(int drive) const { return ejects_[drive]; }
  // The lamp shown by a lamp control, for tests.
  static Lamp shown(const QLabel* lamp);
  const PanelView& view() const { return view_; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;

 private:
  QLabel* lamp(const char* tip);
  void set(QLabel* lamp, Lamp value);

  CKoruDlg& window_;
  std::array<QPushButton*, 4> drives_;
  std::array<QPushButton*, 4> ejects_;
  std::array<QLabel*, 4> access_;
  std::array<QLabel*, 4> eject_lamps_;
  std::array<QLabel*, 7> leds_;
  QLabel* hard_disk_;
  QLabel* display_mode_;
  QLabel* timer_;
  QLabel* power_;
  QLabel* note_;
  PanelView view_{};
  bool choosing_ = false;
};

// Applies a choice of the insert dialog to the drive: the same image again only renews
// the read-only choice; another one is inserted.
void apply_chosen_image(int drive, const std::string& path, bool read_only);

}  // namespace koru
