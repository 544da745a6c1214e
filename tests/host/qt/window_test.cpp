// The main window: its title and menu, the machine commands, its size, double clicks.

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <csignal>

#include "app/init.h"
#include "app/koru_dlg.h"
#include "io/io_mfp.h"
#include "machine/io_emu.h"
#include "platform/front_end.h"
#include "qt_fixture.h"
#include "support/start_folder.h"
#include "video/video_output.h"

namespace koru::test {
namespace {

TEST_F(DesktopTest, WindowOpensWithItsTitleAndTheMenuInOrder) {
  EXPECT_EQ(window().windowTitle().toStdString(), "KORU v211");
  QMenuBar* bar = window().menuBar();
  QList<QAction*> top = bar->actions();
  // The machine's menu, then the disk menu and the host's.
  ASSERT_EQ(top.size(), 6);
  EXPECT_EQ(top[4]->text().toStdString(), "&Disk");
  EXPECT_EQ(top[5]->text().toStdString(), "&View");
  EXPECT_EQ(top[0]->text().toStdString(), "X");
  std::vector<std::pair<std::string, int>> popup, left, right;
  for (QAction* a : top[0]->menu()->actions()) popup.emplace_back(a->text().toStdString(), a->data().toInt());
  for (int i = 1; i < 4; ++i) left.emplace_back(top[i]->text().toStdString(), top[i]->data().toInt());
  auto* corner = qobject_cast<QMenuBar*>(bar->cornerWidget(Qt::TopRightCorner));
  ASSERT_NE(corner, nullptr);
  for (QAction* a : corner->actions()) right.emplace_back(a->text().toStdString(), a->data().toInt());
  using L = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(popup, (L{{"AC plug", 2}, {"----", 1000}, {"information", 32819}, {"screenshot", 32821}}));
  EXPECT_EQ(left, (L{{"reset", 1}, {"nmi", 32772}, {"&option", 32789}}));
  EXPECT_EQ(right, (L{{"power", 32818}, {"help", 32820}}));
}

TEST_F(DesktopTest, NmiAndPowerActOnlyWithoutAPendingRequest) {
  window().action(kCmdNmi)->trigger();
  EXPECT_EQ(machine.service_requests, service_bit(kServiceNmi));

  uint8_t gpip = machine.mfp.image[kMfpGpip];
  window().action(kCmdPower)->trigger();  // ignored: the NMI is still pending
  EXPECT_EQ(machine.mfp.image[kMfpGpip], gpip);

  machine.service_requests = 0;
  window().action(kCmdPower)->trigger();
  EXPECT_EQ(machine.service_requests, service_bit(kServicePower));
  EXPECT_EQ(machine.mfp.image[kMfpGpip], gpip ^ (1u << kGpipPowerSwitch));
  EXPECT_EQ(front_end().panel_refresh_countdown, 2u);
}

TEST_F(DesktopTest, AcPlugStopsARunningMachineAndClosesAnIdleWindow) {
  front_end().machine_active = 1;
  window().action(kCmdAcPlug)->trigger();
  EXPECT_EQ(main_dialog().stop_request, 3u);
  EXPECT_FALSE(host->quit_requested());

  front_end().machine_active = 0;
  window().close();  // the close box is the same command
  EXPECT_TRUE(host->quit_requested());
  EXPECT_TRUE(window().isVisible());  // closed only once the program ends
}

TEST_F(DesktopTest, ResetStartsAnIdleMachine) {
  window().action(kCmdReset)->trigger();
  EXPECT_TRUE(host->start_requested());
}

TEST_F(DesktopTest, WindowTakesANewClientSizeAndScalesThePictureIntoAnyOther) {
  window().fit_client(512, 512, false);
  QCoreApplication::processEvents();
  int menu = window().menuBar()->sizeHint().height();
  EXPECT_EQ(window().size(), QSize(512, 512 + menu));
  EXPECT_EQ(window().view()->size(), QSize(512, 512));
  DisplayView* view = window().view();
  EXPECT_EQ(view->client_rect(), QRect(0, 0, 512, 512));

  window().resize(1300, 1100 + menu);  // the user's size stays
  QCoreApplication::processEvents();
  EXPECT_EQ(window().size(), QSize(1300, 1100 + menu));
  // Whole multiples, the shape kept, centred; mouse positions map back to the client.
  EXPECT_EQ(view->client_rect(), QRect(138, 38, 1024, 1024));
  EXPECT_EQ(view->to_client(QPoint(138 + 200, 38 + 100)), QPoint(100, 50));
  window().command(kCmdSmooth);  // smooth: the largest size that fits
  EXPECT_EQ(view->client_rect(), QRect(100, 0, 1100, 1100));
  window().command(kCmdSmooth);
  window().fit_client(512, 512, false);  // the same size again: the user's window stays
  EXPECT_EQ(window().size(), QSize(1300, 1100 + menu));
  window().fit_client(768, 512, false);  // a new screen size shows at its own size
  QCoreApplication::processEvents();
  EXPECT_EQ(window().size(), QSize(768, 512 + menu));
}

TEST_F(DesktopTest, DoubleClickIsDeliveredAsTwoClicksAFrameApart) {
  // Sent without a press before it, so both clicks must come from this one event: two presses and
  // two releases, at two messages each, make the 8 below.
  QMouseEvent press(QEvent::MouseButtonDblClick, QPointF(10, 20), QPointF(10, 20), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QCoreApplication::sendEvent(window().view(), &press);
  EXPECT_EQ(host->pending_messages(), 8u);
  // Each pass of the loop takes one button change, then waits for the next frame.
  for (size_t left = 6; left > 0; left -= 2) {
    host->pump_events();
    EXPECT_EQ(host->pending_messages(), left);
  }
  // The loop above checked 6, 4 and 2; this fourth pass takes the last release.
  host->pump_events();
  EXPECT_EQ(host->pending_messages(), 0u);
}

TEST_F(DesktopTest, SigtermEndsTheProgramAsTheCloseBoxDoes) {
  host->catch_termination(false);
  // raise returns only after the handler has run, so the next check sees what the handler alone
  // did.
  std::raise(SIGTERM);
  EXPECT_FALSE(host->quit_requested());  // served by the loop, not in the handler
  host->serve_termination();
  EXPECT_TRUE(host->quit_requested());
  // Signal handlers belong to the whole process, so the defaults are put back for the tests that
  // follow.
  std::signal(SIGTERM, SIG_DFL);
  std::signal(SIGHUP, SIG_DFL);
  std::signal(SIGINT, SIG_DFL);
}

TEST_F(DesktopTest, ResetOfARunningMachineRestartsTheCpu) {
  StartFolder folder;
  folder.install_roms();
  front_end().machine_active = 1;
  ASSERT_EQ(machine_startup(), 0);
  machine.cpu.pc = 0x1234;
  machine.service_requests = service_bit(kServiceNmi);
  window().action(kCmdReset)->trigger();
  EXPECT_EQ(machine.cpu.pc, StartFolder::kEntry);
  EXPECT_EQ(machine.service_requests, 0u);
  EXPECT_FALSE(host->start_requested());
  machine_shutdown();
  front_end().machine_active = 0;
}

TEST_F(DesktopTest, NormalSizeDoublesALowResolutionScreen) {
  // CRT 0 with a 256 x 256 screen (15 kHz, R20 resolution 0, double height): 512 x 512.
  machine.options.crt = 0;
  machine.crtc.reg[20] = 0x0000;
  VideoOutput& o = video_output();
  compute_scale(o, 256, 256);
  EXPECT_EQ(o.h_scale, 8192);
  EXPECT_EQ(o.v_scale, 2048);
  // The horizontal scale counts in 4096ths and the vertical in 1024ths, so both are a factor of 2:
  // 256 * 8192 / 4096 = 512 and 256 * 2048 / 1024 = 512.
  window().fit_client(256 * o.h_scale / 4096, 256 * o.v_scale / 1024, false);
  QCoreApplication::processEvents();
  EXPECT_EQ(window().view()->size(), QSize(512, 512));
  EXPECT_EQ(window().size(), window().window_size_for_client(512, 512));
}

}  // namespace
}  // namespace koru::test
