#pragma once
// The settings sheet (CMyPropertySheet): eight pages that edit the options (the last two,
// the host drive's folders and the game controllers' map, are KORU's own). A page hands
// its controls back to the options when it is left or on OK; when that changed
// something, the change is applied at once and Cancel becomes Close, since there is
// nothing left to cancel.

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <string>
#include <vector>

#include "host/joystick_map.h"

class QComboBox;

namespace koru {

class QtHost;

// One page: load() shows the options, store() takes them back and reports whether the
// sheet's Cancel must become Close.
class SettingsPage : public QWidget {
 public:
  explicit SettingsPage(QWidget* parent) : QWidget(parent) {}
  virtual void load() = 0;
  virtual bool store() = 0;

 protected:
  // A check box bound to an option; radio groups give the index of the checked button.
  QCheckBox* check(const char* text, int id);
  QButtonGroup* radios(const std::vector<const char*>& texts, int first_id, const char* title,
                       std::vector<int> ids = {});
  static void set_radio(QButtonGroup* g, int32_t index);
  static int32_t radio(QButtonGroup* g, int32_t unchanged);
  QLayout* layout_;
};

// The volume slider's law: position = 1000 x ln FMVOL, FMVOL = e^((position + 1) / 1000).
int32_t volume_slider_position(int32_t fmvol);
int32_t volume_from_slider(int32_t position);
inline constexpr int32_t kVolumeSliderMax = 11090;  // 1000 x ln 65536

// The MIDIPORT value the sound page saves for ports[index]: the port's name without the
// sequencer's client:port numbers, which change from one start of a synthesiser to the
// next (the name's start still finds it), unless that start would find another port.
std::string midi_port_setting(const std::vector<std::string>& ports, size_t index);

// The gamepad page's view of a controller: the axes pushed a quarter of their way or more,
// the hats pushed and the buttons held ("軸3 + 75%  ボタン5"), or "(操作なし)".
QString controller_text(const ControllerState& state);

class CMyPropertySheet : public QDialog {
 public:
  CMyPropertySheet(QtHost& host, QWidget* parent);

  QTabWidget* tabs() const { return tabs_; }
  SettingsPage* page(int index) const { return pages_[index]; }
  QPushButton* ok_button() const { return ok_; }
  QPushButton* cancel_button() const { return cancel_; }
  QComboBox* language_box() const { return language_; }
  // Cancel has become Close.
  bool cancel_is_close() const { return closes_; }
  // The page shown when the sheet was last closed; the next sheet opens on it.
  static int remembered_page();

  void accept() override;

 private:
  void turn_cancel_into_close();

  QtHost& host_;
  QTabWidget* tabs_;
  std::vector<SettingsPage*> pages_;
  int current_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QComboBox* language_;
  bool closes_ = false;
};

}  // namespace koru
