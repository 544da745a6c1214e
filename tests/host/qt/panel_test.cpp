// The status panel's lamps and LEDs, its image choice, and the write guard's dialog.

#include "host/qt/status_panel.h"

#include <QTimer>

#include "host/qt/guard_dialog.h"
#include "io/io_mfp.h"
#include "platform/front_end.h"
#include "qt_fixture.h"

namespace koru::test {
namespace {

using PanelTest = DesktopTest;

// Sets fields of the global machine state by hand, calls the status panel's refresh(), and reads
// back the lamps in view() and the button texts. A refresh also writes
// front_end().panel_refresh_countdown, so the tests check both what is shown and how soon the
// panel wants to be drawn again. The image choice is called directly on drive 0, and the write
// guard's dialog runs modally with its click queued beforehand.
TEST_F(PanelTest, AnAccessShowsRedForAsManyRefreshesAsItsCounterThenGreen) {
  machine.floppy[1].image_name.set("/disks/game.xdf");
  // From 3, the first two refreshes show busy and the third shows on.
  machine.floppy[1].presence = 3;
  StatusPanel& panel = *host->panel();
  panel.refresh();
  EXPECT_EQ(panel.drive_button(1)->text().toStdString(), "/disks/game.xdf");
  EXPECT_EQ(panel.view().access[1], kLampBusy);
  EXPECT_EQ(front_end().panel_refresh_countdown, 2u);  // and comes back to itself
  panel.refresh();
  EXPECT_EQ(panel.view().access[1], kLampBusy);
  panel.refresh();
  EXPECT_EQ(panel.view().access[1], kLampOn);
  EXPECT_EQ(panel.view().eject[1], kLampOn);
  // The disk has not been taken out, so the eject lamp goes off because of this bit alone.
  machine.floppy[1].status_bits = 0x40;  // eject refused by the machine
  panel.refresh();
  EXPECT_EQ(panel.view().eject[1], kLampOff);
  EXPECT_EQ(panel.drive_button(0)->text().toStdString(), "no disk");
  EXPECT_EQ(panel.view().access[0], kLampOff);
}

TEST_F(PanelTest, PowerLampBlinksEvery16FramesWhileTheSwitchIsOn) {
  StatusPanel& panel = *host->panel();
  // Zeroed first, so that the value read after the refresh shows whether the refresh asked for
  // another one; with the switch off it stays 0.
  front_end().panel_refresh_countdown = 0;
  panel.refresh();
  EXPECT_EQ(panel.view().power, kLampOn);
  EXPECT_EQ(front_end().panel_refresh_countdown, 0u);
  set_gpip(kGpipPowerSwitch, true);
  // The frames lie on both sides of each change of bit 4: 0 and 15 lit, 16 and 31 dark, 32 lit
  // again.
  for (uint32_t frame : {0u, 15u, 16u, 31u, 32u}) {
    machine.frame_count = frame;
    front_end().panel_refresh_countdown = 0;
    panel.refresh();
    EXPECT_EQ(panel.view().power, (frame & 16) ? kLampOff : kLampOn) << frame;
    EXPECT_EQ(front_end().panel_refresh_countdown, 16u);
  }
}

TEST_F(PanelTest, StateLampsAndKeyboardLeds) {
  StatusPanel& panel = *host->panel();
  machine.crtc.reg[20] = 0x10;  // 31 kHz
  machine.rtc.image[1] = 1;
  panel.refresh();
  EXPECT_EQ(panel.view().display_mode, kLampBusy);
  EXPECT_EQ(panel.view().timer, kLampOff);
  EXPECT_FALSE(panel.view().leds_valid);  // no main memory yet
  static uint8_t ram[0x1000];
  machine.ram = ram;
  machine.options.key = 0;
  // 0x09 sets bits 0 and 3, which light leds[0] and leds[3]; bit 1 is clear, so leds[1] stays off.
  ram[0x810] = 0x09;  // the trap services' LED byte: かな and CAPS
  panel.refresh();
  EXPECT_EQ(panel.view().leds[0], kLampOn);
  EXPECT_EQ(panel.view().leds[1], kLampOff);
  EXPECT_EQ(panel.view().leds[3], kLampOn);
  machine.ram = nullptr;
}

TEST_F(PanelTest, SameImageAgainOnlyRenewsTheReadOnlyChoice) {
  FloppyDrive& f = machine.floppy[0];
  f.image_name.set("/disks/a.xdf");
  f.status_bits = 0;
  apply_chosen_image(0, "/disks/a.xdf", true);
  EXPECT_EQ(f.status_bits, 0x08u);
  // The name equals the one already in the drive, so no insertion is signalled; the choice just
  // sets or clears bit 0x08.
  EXPECT_EQ(f.inserted_flag, 0);
  apply_chosen_image(0, "/disks/a.xdf", false);
  EXPECT_EQ(f.status_bits, 0u);
}

// The guard dialog, answered by a click as soon as it shows.
GuardAnswer answer_with(bool tick, bool allow, bool close_instead = false) {
  GuardDialog dialog("フロッピーディスクのIPL領域の書き換えを検出しました", nullptr);
  // Queued before exec(), which blocks until the dialog ends; the timer fires once the dialog's
  // own event loop runs.
  QTimer::singleShot(0, &dialog, [&] {
    dialog.silence_box()->setChecked(tick);
    if (close_instead) {
      dialog.close();
    } else {
      (allow ? dialog.allow_button() : dialog.refuse_button())->click();
    }
  });
  dialog.exec();
  return dialog.answer();
}

TEST_F(PanelTest, GuardDialogAnswers) {
  EXPECT_EQ(answer_with(false, true), GuardAnswer::kAllow);
  EXPECT_EQ(answer_with(true, true), GuardAnswer::kAllowAndSilence);
  EXPECT_EQ(answer_with(true, false), GuardAnswer::kRefuse);  // the box counts only with allow
  EXPECT_EQ(answer_with(false, false, true), GuardAnswer::kRefuse);
  GuardDialog dialog("x", nullptr);
  EXPECT_EQ(dialog.windowTitle().toStdString(), "X68000用Virusの警告");
  EXPECT_TRUE(dialog.allow_button()->isDefault());
  EXPECT_EQ(dialog.allow_button()->text().toStdString(), "許可する");
  EXPECT_EQ(dialog.refuse_button()->text().toStdString(), "許可しない");
  EXPECT_EQ(dialog.silence_box()->text().toStdString(), "KORUの再起動まで 警告の必要は無い(許可する時)");
}

}  // namespace
}  // namespace koru::test
