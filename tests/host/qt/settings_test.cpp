// The settings sheet's pages: their order, the host folders, the controller maps, the MIDI
// port.

#include "host/qt/settings_sheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

#include <SDL.h>
#include <QThread>

#include "host/midi/host_midi.h"
#include "host/sdl/sdl_joysticks.h"
#include "platform/front_end.h"
#include "qt_fixture.h"
#include "storage/host_drive.h"
#include "support/temp_folder.h"

namespace koru::test {
namespace {

// Opens the settings sheet on a fresh machine, edits controls found by page and object name, and
// checks what reaches machine.options. Edits are mostly handed over when the current tab changes
// or on accept(), while reject() drops those of the page shown, so many tests switch tabs just to
// commit. cancel_is_close() tells whether a handed-over change has taken effect. The sheet also
// remembers its last page for the next sheet, which is why several tests end by going back to page
// 0. Two tests call the MIDI port and controller text functions without a sheet first.
class SettingsTest : public DesktopTest {
 protected:
  // A control by its number on one page (the pages reuse numbers).
  template <typename W>
  static W* control(CMyPropertySheet& sheet, int page, const char* name) {
    W* w = sheet.page(page)->findChild<W*>(name);
    // A fatal assertion cannot be used in a function that returns a value, so a wrong name is
    // recorded here and the null pointer still goes back to the caller.
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
};

// The other tests reach pages by index, such as 1 for sound, 2 for the general page and 7 for the
// gamepads, so a change of this order affects them too.
TEST_F(SettingsTest, PagesInOrder) {
  CMyPropertySheet sheet(*host, &window());
  EXPECT_EQ(sheet.windowTitle().toStdString(), "KORU設定");
  std::vector<std::string> titles;
  for (int i = 0; i < sheet.tabs()->count(); ++i) titles.push_back(sheet.tabs()->tabText(i).toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"画面/速度", "サウンド", "その他", "STICK", "マウス/キーボード", "DEBUG",
                                              "ホストフォルダ", "ゲームパッド"}));
  EXPECT_EQ(sheet.cancel_button()->text().toStdString(), "キャンセル");
}

// The host folder page edits HOSTDIR0.. in list order; leaving it offers the folders as
// units at once.
TEST_F(SettingsTest, HostFolderPageSetsTheUnits) {
  TempFolder dir;
  std::string a = dir.folder("a"), b = dir.folder("b");
  machine.options.hostdir[0].set(a);
  CMyPropertySheet sheet(*host, &window());
  sheet.tabs()->setCurrentIndex(6);
  auto* list = control<QListWidget>(sheet, 6, "hostFolders");
  ASSERT_EQ(list->count(), 1);
  EXPECT_EQ(list->item(0)->text().toStdString(), a);
  list->addItem(QString::fromStdString(b));
  // takeItem gives up the list's ownership, so the item is deleted here. The list goes from [a] to
  // [a, b], then [b], then [b, a], which proves that the units follow the list order and not the
  // order of the old options.
  delete list->takeItem(0);
  list->addItem(QString::fromStdString(a));
  sheet.tabs()->setCurrentIndex(0);
  EXPECT_EQ(machine.options.hostdir[0].str(), b);
  EXPECT_EQ(machine.options.hostdir[1].str(), a);
  EXPECT_EQ(host_drive_folders(), (std::vector<std::string>{b, a}));
  EXPECT_TRUE(sheet.cancel_is_close());
  // The folders were already offered as units, so clearing the options is not enough; they are
  // handed over again to withdraw them.
  for (auto& d : machine.options.hostdir) d.clear();
  configure_host_drive();
}

// The gamepad page shows JOYMAP0: and JOYMAP1: and takes its controls back into them; the
// pad buttons it does not show keep their values.
TEST_F(SettingsTest, GamepadPageRoundTripsTheControllerMaps) {
  constexpr int kPage = 7;
  // Port 1 starts from a map unlike the default, while port 0 keeps the default, so a mix-up of
  // the two ports would show. C=7 is checked through the comparison of the whole map with this
  // copy.
  ASSERT_TRUE(parse_joystick_map("up=5-,threshold=80,hat=2,A=none,B=9,C=7", machine.options.joymap[1]));
  JoystickMap second = machine.options.joymap[1];
  {
    CMyPropertySheet sheet(*host, &window());
    sheet.tabs()->setCurrentIndex(kPage);
    auto combo = [&](const char* name) { return control<QComboBox>(sheet, kPage, name); };
    EXPECT_EQ(combo("joymap0up")->currentText().toStdString(), "軸1 −");
    EXPECT_EQ(combo("joymap0right")->currentText().toStdString(), "軸0 +");
    EXPECT_EQ(combo("joymap0A")->currentText().toStdString(), "ボタン1");
    EXPECT_EQ(combo("joymap1up")->currentText().toStdString(), "軸5 −");
    EXPECT_EQ(control<QSpinBox>(sheet, kPage, "joymap1threshold")->value(), 80);
    EXPECT_EQ(combo("joymap1hat")->currentText().toStdString(), "ハット2");
    EXPECT_EQ(combo("joymap1A")->currentText().toStdString(), "なし");
    EXPECT_EQ(combo("joymap1B")->currentText().toStdString(), "ボタン9");

    sheet.tabs()->setCurrentIndex(0);  // nothing changed: Cancel stays
    EXPECT_FALSE(sheet.cancel_is_close());
    EXPECT_EQ(machine.options.joymap[1], second);

    sheet.tabs()->setCurrentIndex(kPage);
    // findText gives -1 for a missing entry, which would clear the combo; the comparison with the
    // wanted map at the end would then fail.
    combo("joymap0down")->setCurrentIndex(combo("joymap0down")->findText("軸2 +"));
    combo("joymap0left")->setCurrentIndex(combo("joymap0left")->findText("なし"));
    control<QSpinBox>(sheet, kPage, "joymap0threshold")->setValue(30);
    combo("joymap0hat")->setCurrentIndex(combo("joymap0hat")->findText("なし"));
    combo("joymap0B")->setCurrentIndex(combo("joymap0B")->findText("ボタン32"));
    // Resets the controls of port 1 and leaves the edits of port 0 alone; both reach the options
    // when the page is left.
    control<QPushButton>(sheet, kPage, "joymap1default")->click();
    sheet.tabs()->setCurrentIndex(0);
    EXPECT_TRUE(sheet.cancel_is_close());
  }
  JoystickMap want = kDefaultJoystickMap;
  // A direction is an axis and a sign: {2, 1} is the entry "軸2 +", and axis -1 is "なし". Buttons
  // are stored with the number shown, so B holds 32, and a hat of -1 means none.
  want.direction[kMapDown] = {2, 1};
  want.direction[kMapLeft] = {-1, 0};
  want.threshold = 30;
  want.hat = -1;
  want.button[1] = 32;
  EXPECT_EQ(machine.options.joymap[0], want);
  EXPECT_EQ(machine.options.joymap[1], kDefaultJoystickMap);

  // Cancel drops the edits of the page shown.
  {
    CMyPropertySheet sheet(*host, &window());
    // The sheet before this one was left on page 0, and the new one opens there.
    ASSERT_EQ(sheet.tabs()->currentIndex(), 0);
    sheet.tabs()->setCurrentIndex(kPage);
    control<QSpinBox>(sheet, kPage, "joymap1threshold")->setValue(10);
    sheet.reject();
  }
  EXPECT_EQ(machine.options.joymap[1], kDefaultJoystickMap);
  CMyPropertySheet sheet(*host, &window());
  // The rejected sheet dropped its edit but its page was still remembered, so no tab switch is
  // needed before the controls are used.
  EXPECT_EQ(sheet.tabs()->currentIndex(), kPage);
  control<QSpinBox>(sheet, kPage, "joymap1threshold")->setValue(10);
  sheet.accept();
  EXPECT_EQ(machine.options.joymap[1].threshold, 10);
  sheet.tabs()->setCurrentIndex(0);
  // Comes after the tab switch, because leaving the gamepad page hands its controls over and would
  // put the threshold of 10 back.
  machine.options.joymap[0] = machine.options.joymap[1] = kDefaultJoystickMap;
}

// Below each port the page shows what its controller does now.
TEST_F(SettingsTest, GamepadPageShowsTheControllerLive) {
  ControllerState s;
  s.axis_count = 4;
  // A quarter of full travel is 32768 / 4 = 8192, so 8191 is the largest positive value still at
  // rest.
  s.axis[1] = 8191;  // under a quarter of the way: at rest
  s.axis[3] = -32768;
  EXPECT_EQ(controller_text(s).toStdString(), "軸3 − 100%");
  s.axis[3] = 0;
  EXPECT_EQ(controller_text(s).toStdString(), "(操作なし)");
  // 24576 / 32768 = 75%.
  s.axis[0] = 24576;
  s.hat_count = 1;
  s.hat[0] = SDL_HAT_RIGHTUP;
  // Bits 4 and 31 are set; buttons are shown counting from 1, so they read as 5 and 32.
  s.buttons = 0x80000010u;
  EXPECT_EQ(controller_text(s).toStdString(), "軸0 + 75%  ハット0 上右  ボタン5  ボタン32");

  CMyPropertySheet sheet(*host, &window());
  sheet.show();
  sheet.tabs()->setCurrentIndex(7);
  SdlJoysticks* sdl = host->sdl_joysticks();
  if (!sdl->available()) GTEST_SKIP() << "SDL's joystick subsystem did not start: " << SDL_GetError();
  // The virtual pad has 4 axes, 6 buttons and 1 hat. Button index 5 is its last one and is shown
  // as 6.
  int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 6, 1);
  ASSERT_GE(index, 0) << SDL_GetError();
  SDL_Joystick* pad = SDL_JoystickOpen(index);
  SDL_JoystickSetVirtualAxis(pad, 2, 32767);
  SDL_JoystickSetVirtualButton(pad, 5, 1);
  auto* live0 = control<QLabel>(sheet, 7, "joymap0live");
  auto* live1 = control<QLabel>(sheet, 7, "joymap1live");
  // The page's timer shows it while the page is in view.
  for (int i = 0; i < 50 && live0->text().toStdString() != "軸2 + 100%  ボタン6"; ++i) {
    // The label is filled by a timer, so events must be processed for it to change. The loop stops
    // as soon as the text is right and gives up after 50 rounds, each with a 20 ms sleep.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
  }
  EXPECT_EQ(live0->text().toStdString(), "軸2 + 100%  ボタン6");
  EXPECT_EQ(live1->text().toStdString(), "(コントローラなし)");
  // The handle is closed before the device behind it is detached.
  SDL_JoystickClose(pad);
  SDL_JoystickDetachVirtual(index);
  sheet.tabs()->setCurrentIndex(0);
}

// The numbers at the end of a port name can differ from one run to the next, so the setting leaves
// them out where the name alone leads back to the same port.
TEST_F(SettingsTest, MidiPortSettingsFindTheirPortWhateverItsNumbers) {
  const std::vector<std::string> ports = {"Midi Through:Midi Through Port-0 14:0",
                                          "SC-8850:SC-8850 Part A 20:0",
                                          "SC-8850:SC-8850 Part A 20:1",
                                          "Synth 10:out 24:0",
                                          "Synth 1:out 28:0",
                                          "Plain name"};
  // The second SC-8850 port keeps "20:1", since without it the setting would find the first port
  // of that name. "Synth 1:out" stands after "Synth 10:out" to show that a name which begins alike
  // is not taken for it.
  const std::vector<std::string> want = {"Midi Through:Midi Through Port-0",
                                         "SC-8850:SC-8850 Part A",
                                         "SC-8850:SC-8850 Part A 20:1",
                                         "Synth 10:out",
                                         "Synth 1:out",
                                         "Plain name"};
  for (size_t i = 0; i < ports.size(); ++i) {
    SCOPED_TRACE(ports[i]);
    std::string setting = midi_port_setting(ports, i);
    EXPECT_EQ(setting, want[i]);
    // The round trip matters most: each setting must lead back to the index it was made from.
    EXPECT_EQ(HostMidi::choose_port(ports, setting), static_cast<int>(i));
  }
  // The synthesiser started again under other numbers is still found.
  EXPECT_EQ(HostMidi::choose_port({"Midi Through:Midi Through Port-0 14:0", "SC-8850:SC-8850 Part A 24:0"},
                                  "SC-8850:SC-8850 Part A"),
            1);
}

// The sound page's MIDI output: the empty setting first, then the sequencer's ports; a
// setting that names no port present is kept as its own entry until another is chosen.
TEST_F(SettingsTest, MidiPortChoiceKeepsAnAbsentPortUntilAnotherIsChosen) {
  machine.options.midiport.set("KORU no such synthesiser");
  CMyPropertySheet sheet(*host, &window());
  sheet.tabs()->setCurrentIndex(1);
  auto* ports = control<QComboBox>(sheet, 1, "midiPort");
  // Two fixed entries and the absent port make at least 3; the ports of the host running the test
  // may add more.
  ASSERT_GE(ports->count(), 3);
  EXPECT_EQ(ports->itemText(0).toStdString(), "自動 (Midi Through 以外の最初のポート、無ければ内蔵シンセサイザー)");
  EXPECT_EQ(ports->itemText(1).toStdString(), "内蔵シンセサイザー (FluidSynth)");
  EXPECT_EQ(ports->currentText().toStdString(), "KORU no such synthesiser (見つかりません)");
  sheet.tabs()->setCurrentIndex(0);
  // The note in brackets belongs to the entry's text and not to the setting, so leaving the page
  // must hand back the bare name.
  EXPECT_EQ(machine.options.midiport.str(), "KORU no such synthesiser");
  EXPECT_FALSE(sheet.cancel_is_close());

  sheet.tabs()->setCurrentIndex(1);
  ports->setCurrentIndex(0);
  machine.midi.output_state = -1;  // the absent port could not be opened
  sheet.tabs()->setCurrentIndex(0);
  EXPECT_EQ(machine.options.midiport.str(), "");
  EXPECT_EQ(machine.midi.output_state, 0);  // the next byte opens the output anew
  EXPECT_TRUE(sheet.cancel_is_close());
  sheet.tabs()->setCurrentIndex(1);
  EXPECT_EQ(ports->currentIndex(), 0);
  // Once another entry has been chosen, the absent port is no longer offered when the page is
  // shown again.
  EXPECT_EQ(ports->findText("KORU no such synthesiser (見つかりません)"), -1);

  ports->setCurrentIndex(1);  // the built-in synthesiser, whatever ports there are
  sheet.tabs()->setCurrentIndex(0);
  EXPECT_EQ(machine.options.midiport.str(), "(built-in)");
  sheet.tabs()->setCurrentIndex(1);
  EXPECT_EQ(ports->currentIndex(), 1);
  sheet.tabs()->setCurrentIndex(0);
  machine.options.midiport.clear();
}

TEST_F(SettingsTest, ASettingThatTakesEffectTurnsCancelIntoClose) {
  CMyPropertySheet sheet(*host, &window());
  sheet.tabs()->setCurrentIndex(0);
  control<QRadioButton>(sheet, 0, "radio1006")->setChecked(true);  // SPEED x2
  sheet.tabs()->setCurrentIndex(1);                                // leaving the page hands it back
  EXPECT_EQ(machine.options.speed, 1);
  // Checks a value outside the options, to show that the new speed was put to use and not just
  // stored.
  EXPECT_EQ(front_end().draw_interval, 20u);  // applied at once
  EXPECT_TRUE(sheet.cancel_is_close());
  EXPECT_EQ(sheet.cancel_button()->text().toStdString(), "閉じる");
}

TEST_F(SettingsTest, MainMemorySizeIsShownInRangeAndTakenWhenChanged) {
  machine.options.memsize = 0;  // not set yet: the machine's 4 MB are shown
  CMyPropertySheet sheet(*host, &window());
  sheet.tabs()->setCurrentIndex(2);
  auto* memsize = control<QSpinBox>(sheet, 2, "spinMemsize");
  EXPECT_EQ(memsize->value(), 4);
  EXPECT_EQ(memsize->minimum(), 1);
  EXPECT_EQ(memsize->maximum(), 12);
  sheet.tabs()->setCurrentIndex(3);
  EXPECT_EQ(machine.options.memsize, 0) << "looking at the page changes nothing";
  EXPECT_FALSE(sheet.cancel_is_close());
  sheet.tabs()->setCurrentIndex(2);
  memsize->setValue(12);
  sheet.tabs()->setCurrentIndex(3);
  EXPECT_EQ(machine.options.memsize, 12);
  EXPECT_TRUE(sheet.cancel_is_close());
}

// The counterpart of the speed test: these options are taken on leaving the page, yet the button
// stays Cancel.
TEST_F(SettingsTest, PaletteGuardAndLongNamesAloneKeepCancel) {
  machine.options.warnvirus = 0;
  // Starts with the warnings silenced, so that ticking WARNVIRUS can be seen to clear the silence
  // as well.
  machine.options.suppress_guard_warnings = 1;
  CMyPropertySheet sheet(*host, &window());
  sheet.tabs()->setCurrentIndex(2);
  // Inverting the present value makes this a real change whatever the default is.
  control<QCheckBox>(sheet, 2, "check1022")->setChecked(!machine.options.pal);
  control<QCheckBox>(sheet, 2, "check1145")->setChecked(true);  // WARNVIRUS on again
  control<QCheckBox>(sheet, 2, "check1041")->setChecked(!machine.options.longname);
  // The old values are copied before the tab switch, which is the step that overwrites them.
  int32_t pal = machine.options.pal, longname = machine.options.longname;
  sheet.tabs()->setCurrentIndex(3);
  EXPECT_FALSE(sheet.cancel_is_close());
  EXPECT_NE(machine.options.pal, pal);  // the values are taken all the same
  EXPECT_NE(machine.options.longname, longname);
  EXPECT_EQ(machine.options.warnvirus, 1);
  EXPECT_EQ(machine.options.suppress_guard_warnings, 0);  // the guard asks again
}

TEST_F(SettingsTest, CancelDropsTheEditsOfThePageShownOkTakesThem) {
  int32_t backg = machine.options.backg;
  {
    CMyPropertySheet sheet(*host, &window());
    sheet.tabs()->setCurrentIndex(2);
    control<QCheckBox>(sheet, 2, "check1056")->setChecked(!backg);
    sheet.reject();
  }
  EXPECT_EQ(machine.options.backg, backg);
  CMyPropertySheet sheet(*host, &window());
  // No tab switch is needed: the rejected sheet was on page 2, so this one opens there, and
  // accept() takes the edits of the page shown.
  control<QCheckBox>(sheet, 2, "check1056")->setChecked(!backg);
  sheet.accept();
  EXPECT_EQ(machine.options.backg, !backg);
  EXPECT_TRUE(sheet.cancel_is_close());
}

// Neither accept() nor reject() is called on the first sheet; its page is remembered all the same.
TEST_F(SettingsTest, TheSheetReopensOnTheLastPage) {
  {
    CMyPropertySheet sheet(*host, &window());
    sheet.tabs()->setCurrentIndex(4);
  }
  CMyPropertySheet again(*host, &window());
  EXPECT_EQ(again.tabs()->currentIndex(), 4);
  again.tabs()->setCurrentIndex(0);
}

TEST_F(SettingsTest, KeyCodeDisplayShowsWhatTheProgramReceives) {
  // The scan code shown depends on the key layout, so it is fixed here and the result does not
  // hang on the host's keyboard.
  host->set_key_layout(KeyLayout::kUs);
  CMyPropertySheet sheet(*host, &window());
  SettingsPage* debug = sheet.page(5);
  auto* text = debug->findChild<QLabel*>("text1065");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text().toStdString(), "スキャンコードの表示");
  QPushButton* start = nullptr;
  // The start button is found by its label, so a change of that text would leave the pointer null
  // and stop the test below.
  for (QPushButton* b : debug->findChildren<QPushButton*>()) {
    if (b->text().toStdString() == "開始") start = b;
  }
  ASSERT_NE(start, nullptr);
  start->click();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Semicolon, Qt::NoModifier, 47, 0, 0, ";");
  // The key goes to the sheet and not to the label, so the sheet itself must pass it to the
  // display. 003B is the character code of the semicolon.
  QCoreApplication::sendEvent(&sheet, &key);
  EXPECT_EQ(text->text().toStdString(), "scan = (00BA) code = (003B)");
}

// The slider is logarithmic: a position is 1000 times the natural logarithm of the volume, cut to
// a whole number, so the top is 11090.
TEST_F(SettingsTest, VolumeSliderLaw) {
  EXPECT_EQ(kVolumeSliderMax, static_cast<int32_t>(1000 * std::log(65536.0)));
  EXPECT_EQ(volume_slider_position(256), 5545);
  // The way back counts one step more, to make up for the cut: e^5.546 is about 256.2 and gives
  // 256, while e^5.545 is about 255.95 and would be cut to 255.
  EXPECT_EQ(volume_from_slider(5545), 256);
  EXPECT_EQ(volume_from_slider(0), 1);
  EXPECT_EQ(volume_from_slider(kVolumeSliderMax), 65578);  // e^11.091: the law, not 65536
  machine.options.fm = 0;
  CMyPropertySheet sheet(*host, &window());
  auto* slider = control<QSlider>(sheet, 1, "slider1133");
  slider->setValue(6931);  // 1000 x ln 1024
  // Read without leaving the page: unlike the spin boxes and check boxes, the slider sets its
  // option as it moves.
  EXPECT_EQ(machine.options.fmvol, 1024);
  EXPECT_EQ(control<QLabel>(sheet, 1, "text1135")->text().toStdString(), "1024");
}

// The sound page sets the latency; DirectDraw, a Windows service, is shown but not offered.
TEST_F(SettingsTest, LatencyOnTheSoundPageAndDirectDrawNotOffered) {
  CMyPropertySheet sheet(*host, &window());
  sheet.tabs()->setCurrentIndex(1);
  auto* latency = control<QSpinBox>(sheet, 1, "fmlate");
  EXPECT_EQ(latency->value(), 200);
  latency->setValue(120);
  sheet.tabs()->setCurrentIndex(0);  // leaving the page hands it back
  EXPECT_EQ(machine.options.fmlate, 120);
  // The box is looked up on page 0, and it stays visible but disabled.
  EXPECT_FALSE(control<QCheckBox>(sheet, 0, "check1126")->isEnabled());
  machine.options.fmlate = 200;
}

}  // namespace
}  // namespace koru::test
