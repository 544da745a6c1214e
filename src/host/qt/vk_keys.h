#pragma once
// Host keys as Windows virtual-key numbers, the numbering the key map files ("AT2X.KEY")
// and the keyboard emulation are written for. Most keys have one number whatever the
// layout; the punctuation keys are numbered by their place on the keyboard, which puts
// different characters on them on a JIS (106/109-key) and a US (101/104-key) keyboard.

#include <cstdint>

namespace koru {

enum class KeyLayout { kJis, kUs };

// Virtual keys with names of their own.
enum Vk : uint32_t {
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,
  kVkPause = 0x13,
  kVkCapital = 0x14,
  kVkKana = 0x15,
  kVkKanji = 0x19,
  kVkEscape = 0x1B,
  kVkConvert = 0x1C,
  kVkNonConvert = 0x1D,
  kVkSpace = 0x20,
  kVkF10 = 0x79,
  kVkOem1 = 0xBA,       // US ";:"   JIS ":*"
  kVkOemPlus = 0xBB,    // US "=+"   JIS ";+"
  kVkOemComma = 0xBC,   // ",<"
  kVkOemMinus = 0xBD,   // US "-_"   JIS "-="
  kVkOemPeriod = 0xBE,  // ".>"
  kVkOem2 = 0xBF,       // "/?"
  kVkOem3 = 0xC0,       // US "`~"   JIS "@`"
  kVkOem4 = 0xDB,       // US "[{"   JIS "[{"
  kVkOem5 = 0xDC,       // US "\|"   JIS "¥|"
  kVkOem6 = 0xDD,       // US "]}"   JIS "]}"
  kVkOem7 = 0xDE,       // US "'\""  JIS "^~"
  kVkOem102 = 0xE2,     // JIS "\_" (the ro key)
  kVkOemCopy = 0xF2,    // JIS katakana/hiragana
  kVkOemAuto = 0xF3,    // JIS hankaku/zenkaku
};

// The virtual key of a host key event: `qt_key` is the event's Qt::Key, `scan` its native
// scan code as X reports it (evdev code + 8; 0 when the platform has none). The place on
// the keyboard decides the punctuation keys when the scan code is known; without it the
// character on the key does, as the layout puts it there. `keypad` marks a key of the
// ten-key pad. 0 for keys without a number.
uint32_t virtual_key(int qt_key, uint32_t scan, bool keypad, KeyLayout layout);

}  // namespace koru
