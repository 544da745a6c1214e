// The controller map: its text form read robustly, and a controller's state mapped onto a
// joystick port's reading (the default map gives the plain reading).

#include "host/joystick_map.h"

#include <gtest/gtest.h>

namespace koru::test {
namespace {

constexpr const char* kDefaultText =
    "up=1-,down=1+,left=0-,right=0+,threshold=50,hat=0,A=1,B=2,C=3,D=4,E=5,F=6,G=7,H=8,I=9,J=10,K=11,L=12";

TEST(JoystickMapTest, TextFormReadsItemsOverTheDefaults) {
  JoystickMap m{};
  EXPECT_EQ(format_joystick_map(kDefaultJoystickMap), kDefaultText);
  ASSERT_TRUE(parse_joystick_map(kDefaultText, m));
  EXPECT_EQ(m, kDefaultJoystickMap);
  ASSERT_TRUE(parse_joystick_map("", m));
  EXPECT_EQ(m, kDefaultJoystickMap);

  // Any order, either case, spaces around items; what is not named keeps its default.
  ASSERT_TRUE(parse_joystick_map(" B = 6 , UP=3+,Threshold=25,hat=none, a=none,right=none,L=32,,", m));
  JoystickMap want = kDefaultJoystickMap;
  want.direction[kMapUp] = {3, 1};
  want.direction[kMapRight] = {-1, 0};
  want.threshold = 25;
  want.hat = -1;
  want.button[0] = 0;
  want.button[1] = 6;
  want.button[11] = 32;
  EXPECT_EQ(m, want);
  JoystickMap again{};
  ASSERT_TRUE(parse_joystick_map(format_joystick_map(want), again));
  EXPECT_EQ(again, want);
}

TEST(JoystickMapTest, ItemsThatCannotBeReadKeepTheirDefaults) {
  // Each bad item beside a good one: the bad one is the default's, the good one is taken.
  const char* bad[] = {
      "up=16-",     "up=1",         "up=+",    "up=1*",      "up=-1-", "up=x+", "threshold=0", "threshold=100",
      "threshold=", "threshold=5x", "hat=4",   "hat=-1",     "A=0",    "A=33",  "A=two",       "M=3",
      "a",          "=3",           "speed=3", "left=0- 0+",
  };
  for (const char* item : bad) {
    SCOPED_TRACE(item);
    JoystickMap m{};
    EXPECT_FALSE(parse_joystick_map(std::string(item) + ",down=2+", m));
    JoystickMap want = kDefaultJoystickMap;
    want.direction[kMapDown] = {2, 1};
    EXPECT_EQ(m, want);
  }
}

ControllerState pad(std::initializer_list<int16_t> axes, uint32_t buttons = 0, uint8_t hat = 0) {
  ControllerState s;
  for (int16_t a : axes) s.axis[s.axis_count++] = a;
  s.hat_count = 1;
  s.hat[0] = hat;
  s.buttons = buttons;
  return s;
}

TEST(JoystickMapTest, DefaultMapGivesThePlainReading) {
  struct Case {
    int16_t x, y;
    uint32_t buttons;
    uint8_t hat;
    uint32_t want_x, want_y, want_buttons;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 32768, 32768, 0},
      {-32768, 32767, 0x801, 0, 0, 65535, 0x801},
      {-16386, 16382, 0, 0, 16382, 49150, 0},
      {1, -1, 0x80000000u, 0, 32769, 32767, 0x80000000u},  // buttons 13-32 are the controller's own
      {-32768, 32767, 0, 0x1 | 0x2, 65535, 0, 0},          // the hat over the axes
      {0, 0, 0, 0x4 | 0x8, 0, 65535, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " hat " << int(c.hat));
    JoystickReading r = map_controller(kDefaultJoystickMap, pad({c.x, c.y}, c.buttons, c.hat));
    EXPECT_EQ(r.x, c.want_x);
    EXPECT_EQ(r.y, c.want_y);
    EXPECT_EQ(r.buttons, c.want_buttons);
  }
  // A controller without the axes or the hat reads as centred.
  ControllerState none;
  JoystickReading r = map_controller(kDefaultJoystickMap, none);
  EXPECT_EQ(r.x, 32768u);
  EXPECT_EQ(r.y, 32768u);
}

TEST(JoystickMapTest, ChangedMapMovesTheLines) {
  JoystickMap m{};
  // Up and down on the right stick's vertical axis, inverted; left on a trigger axis; right
  // from nothing; no hat; triggers on buttons 4 and 1.
  ASSERT_TRUE(parse_joystick_map("up=3+,down=3-,left=4+,right=none,hat=none,threshold=25,A=4,B=1", m));
  ControllerState s = pad({-32768, 32767, 0, 8192, 0}, 0x9, 0x1);
  JoystickReading r = map_controller(m, s);
  EXPECT_EQ(r.x, 32768u);          // axes 0 and 1 drive nothing now, nor the hat
  EXPECT_EQ(r.y, 32768u - 16384);  // a quarter of the way counts double at threshold 25
  EXPECT_EQ(r.buttons, 0xBu);      // button 4 is A (and still D), button 1 is B
  s.axis[3] = -32768;
  s.axis[4] = 32767;
  r = map_controller(m, s);
  EXPECT_EQ(r.x, 0u);  // left, pushed past its end: clamped
  EXPECT_EQ(r.y, 65535u);
  s.buttons = 0x2;  // button 2 drives nothing
  EXPECT_EQ(map_controller(m, s).buttons, 0u);
}

}  // namespace
}  // namespace koru::test
