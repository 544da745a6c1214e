// The window's "state" menu: save and load slots, their pictures and dates, the undo.

#include "host/qt/state_menu.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <filesystem>
#include <vector>

#include "app/state_commands.h"
#include "base/paths.h"
#include "base/user_file.h"
#include "host/qt/koru_window.h"
#include "host/qt/qt_host.h"
#include "host/qt/vk_keys.h"
#include "machine/machine_state.h"
#include "platform/front_end.h"
#include "state/save_state.h"

namespace koru {
namespace {

// Builds a menu of save and load slots whose texts, pictures and enabled states are read from the
// slot files again each time the menu is about to open. A chosen entry or its quick key first
// checks that the machine runs, then derives the slot's file from the image in floppy drive 0 and
// passes a request to the state commands. Their answer comes back through a callback, which shows
// a message box where there is something to tell.
constexpr const char* kCaption = "state";

// Either flag is enough for the drive to count as holding an image. With both zero the stored name
// is ignored and the result is empty, which state_slot_path() turns into "no-disk".
std::string current_image() {
  const FloppyDrive& d = machine.floppy[0];
  return d.presence != 0 || d.inserted_flag != 0 ? d.image_name.str() : std::string();
}

// What a slot's menu entry shows: its number, its date and the small picture.
struct SlotView {
  bool used = false;
  QString date;
  QIcon icon;
};

// A file that cannot be read leaves the slot unused. One that is read but does not decode still
// counts as used, with "(damaged)" in place of its date, so the user sees that something is there.
// A missing thumbnail only leaves the icon empty.
SlotView view_of(const std::string& path) {
  SlotView v;
  UserFileRead r = read_user_file(path, 16 * kStateMaxSectionBytes);
  if (r.status != UserFileRead::kRead) return v;
  std::vector<uint8_t> bytes(r.data.begin(), r.data.end());
  v.used = true;
  StateFile file;
  std::string why;
  if (!decode_state_file(bytes, file, why)) {
    v.date = "(damaged)";
    return v;
  }
  v.date = QDateTime::fromSecsSinceEpoch(file.header.saved_at).toString("yyyy-MM-dd hh:mm:ss");
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  if (state_thumbnail(file, w, h, rgb)) {
    // The rows are packed, so the stride is given: a picture 50 pixels wide has rows of 150 bytes,
    // where QImage by itself would assume 152. QImage only borrows the buffer, and copy() gives
    // the pixels storage of their own before rgb goes away.
    QImage picture(rgb.data(), w, h, w * 3, QImage::Format_RGB888);
    v.icon = QIcon(QPixmap::fromImage(picture.copy()));
  }
  return v;
}

// The window is the QObject parent and deletes this object; host is only referenced and must
// outlive it. The signals go to lambdas, so the class needs no slots of its own.
class StateMenu : public QObject {
 public:
  StateMenu(CKoruDlg& window, QtHost& host) : QObject(&window), window_(window), host_(host) {
    QMenu* menu = window.menuBar()->addMenu("state");
    save_menu_ = menu->addMenu("save state");
    load_menu_ = menu->addMenu("load state");
    undo_ = menu->addAction("undo the last load");
    undo_->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));
    // An application-wide shortcut also works while another window of the program, such as the
    // status panel, is the active one.
    undo_->setShortcutContext(Qt::ApplicationShortcut);
    connect(undo_, &QAction::triggered, this, [this] { undo(); });
    // The order follows the keyboard's digit row, so slot 10 takes kDigits[9], the 0 key. The
    // table must grow with kStateSlots, or the added slots get a zero key.
    static constexpr Qt::Key kDigits[kStateSlots] = {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5,
                                                     Qt::Key_6, Qt::Key_7, Qt::Key_8, Qt::Key_9, Qt::Key_0};
    for (int slot = 1; slot <= kStateSlots; ++slot) {
      QAction* s = save_menu_->addAction("");
      s->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | kDigits[slot - 1]));
      s->setShortcutContext(Qt::ApplicationShortcut);
      // The slot is captured by value, since the loop variable is gone by the time the entry is
      // chosen.
      connect(s, &QAction::triggered, this, [this, slot] { save(slot); });
      QAction* l = load_menu_->addAction("");
      l->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | kDigits[slot - 1]));
      l->setShortcutContext(Qt::ApplicationShortcut);
      connect(l, &QAction::triggered, this, [this, slot] { load(slot); });
      save_[slot - 1] = s;
      load_[slot - 1] = l;
      // The shortcuts work with the menu closed.
      window.addAction(s);
      window.addAction(l);
    }
    window.addAction(undo_);
    connect(menu, &QMenu::aboutToShow, this, [this] { refresh(); });
    refresh();
  }

 private:
  void refresh() {
    std::string image = current_image();
    bool running = front_end().machine_active != 0;
    for (int slot = 1; slot <= kStateSlots; ++slot) {
      SlotView v = view_of(state_slot_path(image, slot));
      QString text = QString("slot %1  %2").arg(slot).arg(v.used ? v.date : QString("(empty)"));
      save_[slot - 1]->setText(text);
      load_[slot - 1]->setText(text);
      save_[slot - 1]->setIcon(v.icon);
      load_[slot - 1]->setIcon(v.icon);
      // Saving needs only a running machine, so a used slot can be overwritten; loading also needs
      // a file in the slot.
      save_[slot - 1]->setEnabled(running);
      load_[slot - 1]->setEnabled(running && v.used);
    }
    undo_->setEnabled(running && undo_available());
  }

  // The entries were enabled at the last refresh and the machine may have stopped since, so the
  // commands ask again here.
  bool machine_running() {
    if (front_end().machine_active) return true;
    QMessageBox::information(&window_, kCaption, "The machine is not running.");
    return false;
  }

  // Ctrl and Shift held for the quick key have reached the machine as its CTRL and
  // SHIFT: they are let go first, so that the state does not hold them down.
  void release_modifiers() {
    Qt::KeyboardModifiers held = QApplication::keyboardModifiers();
    if (held & Qt::ControlModifier) host_.post({HostMessage::kKeyUp, kVkControl, 0, 0});
    if (held & Qt::ShiftModifier) host_.post({HostMessage::kKeyUp, kVkShift, 0, 0});
  }

  void save(int slot) {
    if (!machine_running()) return;
    release_modifiers();
    std::string path = state_slot_path(current_image(), slot);
    std::error_code ec;
    // This overload reports through ec instead of throwing, and a folder that already exists is no
    // error.
    std::filesystem::create_directories(state_folder(), ec);
    // A save that succeeds says nothing; only a failure opens a box.
    request_state_save(path, [this](bool ok, const std::string& message) {
      if (!ok) QMessageBox::warning(&window_, kCaption, qstr("The state is not saved: " + message));
    });
  }

  void load(int slot) {
    if (!machine_running()) return;
    release_modifiers();
    std::string path = state_slot_path(current_image(), slot);
    // The file may have gone since the menu was last filled; the load then ends quietly.
    if (!std::filesystem::exists(path)) return;
    StateDiskCheck disks;
    // Called with a message about the disks when the load needs the user's consent. No is the
    // default button, and any answer but Yes counts as a refusal.
    disks.accept = [this](const std::string& message) {
      return QMessageBox::question(&window_, kCaption,
                                   qstr(message + "\n\nGo on with the image as it is now? (No keeps the machine "
                                                  "as it runs.)"),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    };
    request_state_load(path, disks, [this](bool ok, const std::string& message) { report(ok, message); });
  }

  void undo() {
    if (!machine_running()) return;
    request_undo_load([this](bool ok, const std::string& message) { report(ok, message); });
  }

  // A failure is always shown, a success only when it brings a message. The panel is refreshed in
  // both cases, so that its drive names and lamps follow the machine.
  void report(bool ok, const std::string& message) {
    if (!ok) {
      QMessageBox::warning(&window_, kCaption, qstr(message));
    } else if (!message.empty()) {
      QMessageBox::information(&window_, kCaption, qstr(message));
    }
    host_.refresh_panel();
  }

  CKoruDlg& window_;
  QtHost& host_;
  QMenu* save_menu_;
  QMenu* load_menu_;
  QAction* undo_;
  QAction* save_[kStateSlots];
  QAction* load_[kStateSlots];
};

}  // namespace

std::string state_folder() {
  // The program's own data folder serves only when the XDG one comes back empty.
  std::string base = xdg_data_folder();
  if (base.empty()) base = data_folder(program_paths());
  return base + "/states";
}

std::string state_slot_path(const std::string& image, int slot) {
  // Only the last path component counts: "/disks/GAME.XDF" with slot 3 gives "GAME.XDF.3.kst".
  // Images of the same file name in different folders therefore share their slots.
  std::string name = std::filesystem::path(image).filename().string();
  if (name.empty()) name = "no-disk";
  return state_folder() + "/" + name + "." + std::to_string(slot) + ".kst";
}

// The pointer need not be kept, because the window owns the menu object as its parent.
void install_state_menu(CKoruDlg& window, QtHost& host) { new StateMenu(window, host); }

}  // namespace koru
