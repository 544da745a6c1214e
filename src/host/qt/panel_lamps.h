#pragma once
// What the status panel shows, read from the machine at every refresh: the drives' image
// names and lamps, the hard-disk lamp, the keyboard's LEDs and the three state lamps.
// Reading it counts the access lamps down, as the panel's refresh does.

#include <array>
#include <cstdint>
#include <string>

namespace koru {

// A lamp's picture: off (black), on (green), busy (red).
enum Lamp : uint8_t { kLampOff = 0, kLampOn = 1, kLampBusy = 2 };

struct PanelView {
  std::array<std::string, 4> drive_names;
  std::array<Lamp, 4> access;
  std::array<Lamp, 4> eject;
  Lamp hard_disk;
  std::array<Lamp, 7> leds;  // かな ローマ字 コード CAPS INS ひらがな 全角
  bool leds_valid;           // false before main memory exists: the LEDs are not drawn
  Lamp display_mode;
  Lamp timer;
  Lamp power;
};

// One refresh: the lamp rules, with their countdowns and the requests to refresh again.
PanelView refresh_panel_view();

}  // namespace koru
