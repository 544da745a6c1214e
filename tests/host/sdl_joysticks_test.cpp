// SDL2 controllers read into the joystick ports, plugged in while running.

#include "host/sdl/sdl_joysticks.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "cpu/memory.h"
#include "io/io_joy.h"
#include "support/io_fixture.h"

namespace koru::test {
namespace {

// A controller simulated through SDL's virtual joysticks: two axes, twelve buttons, a hat.
class VirtualPad {
 public:
  VirtualPad() {
    index_ = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 2, 12, 1);
    if (index_ >= 0) joystick_ = SDL_JoystickOpen(index_);
  }
  ~VirtualPad() { unplug(); }
  bool ok() const { return joystick_ != nullptr; }
  void axes(int16_t x, int16_t y) {
    SDL_JoystickSetVirtualAxis(joystick_, 0, x);
    SDL_JoystickSetVirtualAxis(joystick_, 1, y);
  }
  void button(int b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
  void hat(Uint8 h) { SDL_JoystickSetVirtualHat(joystick_, 0, h); }
  void unplug() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    SDL_JoystickDetachVirtual(index_);
    joystick_ = nullptr;
  }

 private:
  int index_ = -1;
  SDL_Joystick* joystick_ = nullptr;
};

TEST(SdlJoysticksTest, VirtualControllerIsReadAndHotPlugged) {
  SdlJoysticks host;
  if (!host.available()) GTEST_SKIP() << "SDL's joystick subsystem did not start: " << SDL_GetError();
  ASSERT_EQ(host.slot_count(), 2u);
  JoystickRange r{};
  ASSERT_TRUE(host.range(0, r));
  EXPECT_EQ(r.x_min, 0u);
  EXPECT_EQ(r.x_max, 65535u);

  JoystickReading now{};
  EXPECT_FALSE(host.read(0, now));  // nothing plugged in yet

  {
    VirtualPad pad;  // plugged in while the program runs
    ASSERT_TRUE(pad.ok()) << SDL_GetError();
    pad.axes(-32768, 32767);
    pad.button(0, true);
    pad.button(11, true);
    ASSERT_TRUE(host.read(0, now));
    EXPECT_EQ(now.x, 0u);
    EXPECT_EQ(now.y, 65535u);
    EXPECT_EQ(now.buttons, 0x801u);
    EXPECT_FALSE(host.read(1, now));  // one controller: the second slot stays empty

    // The hat drives the directions over the axes.
    pad.axes(0, 0);
    pad.button(0, false);
    pad.button(11, false);
    pad.hat(SDL_HAT_RIGHTUP);
    ASSERT_TRUE(host.read(0, now));
    EXPECT_EQ(now.x, 65535u);
    EXPECT_EQ(now.y, 0u);
    EXPECT_EQ(now.buttons, 0u);
    pad.hat(SDL_HAT_CENTERED);
    ASSERT_TRUE(host.read(0, now));
    EXPECT_EQ(now.x, 32768u);
    EXPECT_EQ(now.y, 32768u);
  }
  EXPECT_FALSE(host.read(0, now));  // pulled out

  VirtualPad again;
  ASSERT_TRUE(again.ok());
  again.button(3, true);
  ASSERT_TRUE(host.read(0, now));
  EXPECT_EQ(now.buttons, 0x8u);
}

}  // namespace
}  // namespace koru::test

namespace koru::test {
namespace {

// The whole path: an SDL controller, the fast tick's poll, the PPI port the program reads.
class SdlJoystickPortTest : public IoTest {
 protected:
  // Joystick 1 read through SDL, with a pad row that shows each line as its own bit.
  void SetUp() override {
    IoTest::SetUp();
    if (!sdl.available()) GTEST_SKIP() << "SDL's joystick subsystem did not start: " << SDL_GetError();
    host.joystick_host = &sdl;
    detect_joysticks(host);
    bool old = false;
    ASSERT_TRUE(define_pad_row("0 = * * * * * * * * * * B A 8 4 2 1", old));
    machine.options.joyout = 0;
  }
  // Applies the settings chosen by the test and selects line 0 of the port.
  void start_port() {
    joystick_apply_settings();

    bus_write8(0xE9A005, 0x00);
  }
  SdlJoysticks sdl;
};

TEST_F(SdlJoystickPortTest, ControllerDrivesJoystickOne) {
  machine.options.joy0 = kJoyPadEx;
  start_port();

  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << SDL_GetError();
  pad.hat(SDL_HAT_LEFT);
  pad.button(1, true);
  bus_read8(0xE9A001);
  request_joystick_polls();
  joystick_fast_tick();
  EXPECT_EQ(bus_read8(0xE9A001), 0xDBu);  // left and button 2 low
  pad.hat(SDL_HAT_CENTERED);
  pad.button(1, false);
  pad.axes(0, 32767);  // down, by the axis past its threshold
  request_joystick_polls();
  joystick_fast_tick();
  EXPECT_EQ(bus_read8(0xE9A001), 0xFDu);
}

// JOYMAP0: reaches the controller's readings when the settings are applied.
TEST_F(SdlJoystickPortTest, ChangedMapDrivesTheMappedLines) {
  machine.options.joy0 = kJoyPad;
  ASSERT_TRUE(parse_joystick_map("up=0-,down=0+,left=1-,right=1+,hat=none,A=3,B=none", machine.options.joymap[0]));
  start_port();

  VirtualPad pad;
  ASSERT_TRUE(pad.ok()) << SDL_GetError();
  auto poll = [] {
    bus_read8(0xE9A001);
    request_joystick_polls();
    joystick_fast_tick();
    return bus_read8(0xE9A001);
  };
  pad.axes(32767, 0);   // axis 0 is down now
  pad.button(2, true);  // button 3 is trigger A
  EXPECT_EQ(poll(), 0xEDu);
  pad.axes(0, -32768);  // axis 1 is left
  pad.button(2, false);
  pad.button(0, true);  // button 1 drives nothing
  pad.button(1, true);  // nor does button 2
  pad.hat(SDL_HAT_UP);  // nor the hat
  EXPECT_EQ(poll(), 0xFBu);

  machine.options.joymap[0] = kDefaultJoystickMap;  // back to the plain map
  joystick_apply_settings();
  EXPECT_EQ(poll(), 0xCEu);  // the hat's up, the axis's left, buttons 1 and 2
}

}  // namespace
}  // namespace koru::test
