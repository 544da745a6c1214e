// What the window tells the user and the host's own commands: unusable images (dropped,
// chosen or from the disk menu), the missing ROM's offer, the screenshot's note, the
// debugger's banner, pause, the debug window and the status panel's close.

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "host/qt/disk_menu.h"
#include "host/qt/info_windows.h"
#include "host/qt/status_panel.h"
#include "host/qt/ui_texts.h"
#include "platform/front_end.h"
#include "qt_fixture.h"
#include "storage/disk_image.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

// Runs `action`; every modal window that opens meanwhile is handed to `answer` (a box
// closed when it returns false). Returns the texts of the message boxes seen.
std::vector<std::string> with_modals(const std::function<void()>& action,
                                     const std::function<bool(QWidget*)>& answer = {}) {
  std::vector<std::string> seen;
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.push_back((box->text() + "|" + box->informativeText()).toStdString());
    }
    if (answer && answer(modal)) return;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  });
  timer.start();
  action();
  timer.stop();
  return seen;
}

class FailuresTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    for (int d = 0; d < kFloppyDrives; ++d) eject_image(d);
  }
  TempFolder folder;
};

TEST_F(FailuresTest, AnImageThatIsNoDiskIsRefusedWithAMessageWhereverItComesFrom) {
  std::string text = folder.path() + "/notes.xdf";
  write_file(text, "hello\n");
  std::string good = folder.path() + "/game.xdf";
  write_file(good, std::string(1261568, '\0'));

  std::vector<std::string> seen = with_modals([&] { EXPECT_FALSE(window().insert_dropped_image(text)); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("notes.xdf"), std::string::npos) << seen[0];
  EXPECT_NE(seen[0].find("no floppy disk image: 6 bytes"), std::string::npos) << seen[0];
  EXPECT_EQ(machine.floppy[0].presence, 0);

  seen = with_modals([&] { EXPECT_FALSE(insert_user_image(window(), 1, folder.path() + "/missing.xdf", false)); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("No such file or directory"), std::string::npos) << seen[0];

  // A good image goes in, without a word, and joins the recent images and the last folder.
  seen = with_modals([&] { EXPECT_TRUE(window().insert_dropped_image(good)); });
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(machine.floppy[0].presence, 1);
  EXPECT_EQ(recent_images().value(0).toStdString(), good);
  EXPECT_EQ(last_image_folder().toStdString(), folder.path());

  // The status panel's insert dialog opens in that folder and checks its choice too.
  seen = with_modals([&] { host->panel()->choose_image(2); },
                     [&](QWidget* modal) {
                       auto* dialog = qobject_cast<QFileDialog*>(modal);
                       if (!dialog) return false;
                       EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder.path());
                       dialog->selectFile(QString::fromStdString(text));
                       QMetaObject::invokeMethod(dialog, "accept");
                       return true;
                     });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("no floppy disk image"), std::string::npos);
  EXPECT_EQ(machine.floppy[2].presence, 0);
}

TEST_F(FailuresTest, TheDiskMenuInsertsEjectsAndOffersTheRecentImages) {
  std::string good = folder.path() + "/recent.xdf";
  write_file(good, std::string(1261568, '\0'));
  remember_image(QString::fromStdString(good));
  auto* menu = window().menuBar()->findChild<QMenu*>("drive_menu3");
  ASSERT_NE(menu, nullptr);
  emit menu->aboutToShow();
  QList<QAction*> items = menu->actions();
  ASSERT_GE(items.size(), 4);
  EXPECT_EQ(items[0]->text(), insert_item());
  EXPECT_EQ(items[1]->text(), eject_item());
  EXPECT_FALSE(items[1]->isEnabled());  // nothing to eject
  EXPECT_EQ(items[3]->text().toStdString(), "recent.xdf");
  items[3]->trigger();
  EXPECT_EQ(machine.floppy[3].presence, 1);
  emit menu->aboutToShow();
  items = menu->actions();
  ASSERT_TRUE(items[1]->isEnabled());
  items[1]->trigger();
  EXPECT_EQ(machine.floppy[3].presence, 0);
}

TEST_F(FailuresTest, TheMissingRomBoxNamesTheFoldersAndOffersTheFile) {
  std::vector<std::string> folders = {"/start", "/home/u/.local/share/koru", "/usr/bin"};
  std::string chosen;
  // Closed: nothing chosen.
  std::vector<std::string> seen =
      with_modals([&] { chosen = host->offer_missing_file("iplrom.dat がない\n", "KORU initialize 1", folders); });
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_NE(seen[0].find("/start\n/home/u/.local/share/koru\n/usr/bin"), std::string::npos) << seen[0];
  EXPECT_EQ(chosen, "");
  // The box offers the file dialog (what a chosen file then becomes is the start-up's
  // part: StartupTest).
  bool offered = false;
  with_modals([&] { host->offer_missing_file("x\n", "KORU initialize 1", folders); },
              [&](QWidget* modal) {
                auto* box = qobject_cast<QMessageBox*>(modal);
                offered = box && box->findChild<QPushButton*>("choose") &&
                          box->findChild<QPushButton*>("choose")->text() == choose_file_button();
                return false;
              });
  EXPECT_TRUE(offered);
}

TEST_F(FailuresTest, TheScreenshotIsNamedInTheStatusPanel) {
  program_paths().data_folder = folder.path();
  static uint16_t pixels[16 * 16] = {};
  window().view()->set_picture(pixels, 32, 16, 16, true, 16, 16);
  window().command(kCmdScreenshot);
  QString note = host->panel()->note();
  ASSERT_TRUE(note.startsWith(screenshot_saved("")));
  std::string path = note.mid(screenshot_saved("").size()).toStdString();
  EXPECT_TRUE(path.starts_with(folder.path() + "/koru-")) << path;
  EXPECT_TRUE(std::filesystem::exists(path));
  program_paths().data_folder = "/nonexistent/folder";
  window().command(kCmdScreenshot);
  EXPECT_TRUE(host->panel()->note().startsWith(screenshot_failed("")));
  program_paths().data_folder.clear();
}

TEST_F(FailuresTest, HostCommandsPauseShowTheDebugWindowAndKeepTheProgramWhenThePanelCloses) {
  // The debugger's banner shows while it waits and goes while the machine runs.
  window().view()->set_banner(debugger_banner());
  EXPECT_EQ(window().view()->banner(), debugger_banner());
  host->raise_main_window();
  EXPECT_EQ(window().view()->banner(), "");
  host->focus_console();
  EXPECT_EQ(window().view()->banner(), debugger_banner());
  window().view()->set_banner({});

  window().command(kCmdPause);
  EXPECT_EQ(front_end().paused, 1u);
  EXPECT_EQ(window().view()->banner(), paused_banner());
  window().command(kCmdPause);
  EXPECT_EQ(front_end().paused, 0u);

  EXPECT_FALSE(host->info_window()->isVisible());  // until asked for
  window().command(kCmdDebugWindow);
  EXPECT_TRUE(host->info_window()->isVisible());

  ASSERT_TRUE(host->panel()->isVisible());
  host->panel()->close();
  EXPECT_FALSE(host->panel()->isVisible());
  EXPECT_FALSE(host->quit_requested());
  EXPECT_TRUE(window().isVisible());
  EXPECT_FALSE(window().action(kCmdStatusPanel)->isChecked());
  window().command(kCmdStatusPanel);
  EXPECT_TRUE(host->panel()->isVisible());

  // Ctrl+Alt+Space held runs fast, and no key of it reaches the machine.
  host->discard_messages();
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, " ");
  QCoreApplication::sendEvent(window().view(), &press);
  EXPECT_EQ(front_end().fast_forward, 1u);
  EXPECT_EQ(host->pending_messages(), 0u);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, " ");
  QCoreApplication::sendEvent(window().view(), &release);
  EXPECT_EQ(front_end().fast_forward, 0u);
  EXPECT_EQ(host->pending_messages(), 0u);

  // Every host shortcut is Ctrl+Alt with a key.
  for (int c : {kCmdPause, kCmdFullScreen, kCmdDebugWindow, kCmdQuit}) {
    QString keys = window().action(c)->shortcut().toString();
    EXPECT_TRUE(keys.startsWith("Ctrl+Alt+")) << keys.toStdString();
  }
}

}  // namespace
}  // namespace koru::test
