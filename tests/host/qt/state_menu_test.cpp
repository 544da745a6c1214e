// The window's state menu: ten save and load slots with their quick keys, saving into
// the slot files of the image in drive 0, loading them back, the undo of a load.

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QWindow>
#include <filesystem>
#include <optional>
#include <string>

#include "app/init.h"
#include "app/state_commands.h"
#include "host/qt/state_menu.h"
#include "platform/front_end.h"
#include "qt_fixture.h"
#include "support/start_folder.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

class StateMenuTest : public DesktopTest {
 protected:
  void SetUp() override {
    DesktopTest::SetUp();
    data_home_.emplace("XDG_DATA_HOME", folder.file("data"));
    folder.install_roms();
    ASSERT_EQ(machine_startup(), 0);
    front_end().machine_active = 1;
    install_state_menu(window(), *host);
  }
  void TearDown() override {
    front_end().machine_active = 0;
    machine_shutdown();
    data_home_.reset();
    DesktopTest::TearDown();
  }

  QMenu* submenu(const char* title) {
    for (QAction* top : window().menuBar()->actions()) {
      if (top->text() != "state" || !top->menu()) continue;
      for (QAction* a : top->menu()->actions()) {
        if (a->text() == title) return a->menu();
      }
    }
    return nullptr;
  }
  QAction* undo_action() {
    for (QAction* top : window().menuBar()->actions()) {
      if (top->text() != "state" || !top->menu()) continue;
      for (QAction* a : top->menu()->actions()) {
        if (a->text().startsWith("undo")) return a;
      }
    }
    return nullptr;
  }
  // What opening the menu does: the slots' entries are brought up to date.
  void show_menu() {
    for (QAction* top : window().menuBar()->actions()) {
      if (top->text() == "state") emit top->menu()->aboutToShow();
    }
  }
  // The loop's end of pass, where the requests are carried out.
  void end_of_pass() { state_pass_end(*host, 1); }

  StartFolder folder;
  std::optional<ScopedEnv> data_home_;
};

TEST_F(StateMenuTest, TenSlotsEachWayWithTheHostsQuickKeys) {
  QMenu* save = submenu("save state");
  QMenu* load = submenu("load state");
  ASSERT_NE(save, nullptr);
  ASSERT_NE(load, nullptr);
  ASSERT_EQ(save->actions().size(), kStateSlots);
  ASSERT_EQ(load->actions().size(), kStateSlots);
  EXPECT_EQ(save->actions()[0]->shortcut().toString().toStdString(), "Ctrl+Alt+Shift+1");
  EXPECT_EQ(load->actions()[9]->shortcut().toString().toStdString(), "Ctrl+Alt+0");
  EXPECT_EQ(save->actions()[2]->text().toStdString(), "slot 3  (empty)");
  EXPECT_FALSE(load->actions()[2]->isEnabled()) << "an empty slot cannot be loaded";
  EXPECT_EQ(state_slot_path("/images/game disk.xdf", 3), folder.file("data") + "/koru/states/game disk.xdf.3.kst");
  EXPECT_EQ(state_slot_path("", 10), folder.file("data") + "/koru/states/no-disk.10.kst");

  // Ctrl+Alt+Shift+3 saves into slot 3 as the menu entry does.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_3, Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  QCoreApplication::sendEvent(window().windowHandle(), &press);
  end_of_pass();
  EXPECT_TRUE(std::filesystem::exists(state_slot_path("", 3))) << "the quick key saved nothing";
}

TEST_F(StateMenuTest, SaveLoadAndUndo) {
  machine.cpu.regs[4] = 0x1234;
  submenu("save state")->actions()[2]->trigger();
  EXPECT_FALSE(std::filesystem::exists(state_slot_path("", 3))) << "the save waits for the end of the pass";
  end_of_pass();
  ASSERT_TRUE(std::filesystem::exists(state_slot_path("", 3)));

  // The menu shows the slot's date and picture now.
  QMenu* load = submenu("load state");
  show_menu();
  EXPECT_TRUE(load->actions()[2]->isEnabled());
  EXPECT_NE(load->actions()[2]->text().toStdString().find("slot 3  20"), std::string::npos)
      << load->actions()[2]->text().toStdString();
  EXPECT_FALSE(load->actions()[2]->icon().isNull());

  machine.cpu.regs[4] = 0x5678;
  load->actions()[2]->trigger();
  end_of_pass();
  EXPECT_EQ(machine.cpu.regs[4], 0x1234u);

  QAction* undo = undo_action();
  ASSERT_NE(undo, nullptr);
  show_menu();
  EXPECT_TRUE(undo->isEnabled());
  undo->trigger();
  end_of_pass();
  EXPECT_EQ(machine.cpu.regs[4], 0x5678u) << "the machine as it was before the load";
}

}  // namespace
}  // namespace koru::test
