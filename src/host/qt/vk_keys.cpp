// Translating Qt keys to Windows virtual-key numbers, by the keyboard layout.

#include "host/qt/vk_keys.h"

#include <Qt>

namespace koru {
namespace {

struct KeyVk {
  int key;
  uint32_t vk;
};

// clang-format off
// Keys whose number does not depend on the layout.
constexpr KeyVk kFixedKeys[] = {
    {Qt::Key_Backspace, 0x08}, {Qt::Key_Tab, 0x09}, {Qt::Key_Backtab, 0x09}, {Qt::Key_Clear, 0x0C},
    {Qt::Key_Return, 0x0D}, {Qt::Key_Enter, 0x0D}, {Qt::Key_Shift, 0x10}, {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12}, {Qt::Key_AltGr, 0x12}, {Qt::Key_Pause, 0x13}, {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Eisu_toggle, 0x14}, {Qt::Key_Kana_Lock, 0x15}, {Qt::Key_Hiragana_Katakana, kVkOemCopy},
    {Qt::Key_Katakana, kVkOemCopy}, {Qt::Key_Hiragana, kVkOemCopy}, {Qt::Key_Zenkaku_Hankaku, kVkOemAuto},
    {Qt::Key_Zenkaku, kVkOemAuto}, {Qt::Key_Hankaku, kVkOemAuto}, {Qt::Key_Kanji, kVkKanji},
    {Qt::Key_Escape, 0x1B}, {Qt::Key_Henkan, kVkConvert}, {Qt::Key_Muhenkan, kVkNonConvert},
    {Qt::Key_Space, 0x20}, {Qt::Key_PageUp, 0x21}, {Qt::Key_PageDown, 0x22}, {Qt::Key_End, 0x23},
    {Qt::Key_Home, 0x24}, {Qt::Key_Left, 0x25}, {Qt::Key_Up, 0x26}, {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28}, {Qt::Key_Select, 0x29}, {Qt::Key_Print, 0x2C}, {Qt::Key_SysReq, 0x2C},
    {Qt::Key_Insert, 0x2D}, {Qt::Key_Delete, 0x2E}, {Qt::Key_Help, 0x2F}, {Qt::Key_Meta, 0x5B},
    {Qt::Key_Super_L, 0x5B}, {Qt::Key_Super_R, 0x5C}, {Qt::Key_Menu, 0x5D}, {Qt::Key_NumLock, 0x90},
    {Qt::Key_ScrollLock, 0x91},
};

// The ten-key pad's operators. "=" has no key of its own on a PC keyboard; Windows numbers
// the one of NEC's keyboards 0x92, and the X68000's pad has it.
constexpr KeyVk kPadKeys[] = {
    {Qt::Key_Asterisk, 0x6A}, {Qt::Key_Plus, 0x6B}, {Qt::Key_Comma, 0x6C}, {Qt::Key_Minus, 0x6D},
    {Qt::Key_Period, 0x6E},   {Qt::Key_Slash, 0x6F}, {Qt::Key_Equal, 0x92},
};

// Scan codes (evdev + 8) of the keys in the middle block whose number follows their place.
enum Scan : uint32_t {
  kScanMinus = 20, kScanEqual = 21, kScanLeftBrace = 34, kScanRightBrace = 35, kScanSemicolon = 47,
  kScanApostrophe = 48, kScanGrave = 49, kScanBackslash = 51, kScanComma = 59, kScanDot = 60,
  kScanSlash = 61, kScan102nd = 94, kScanRo = 97, kScanHenkan = 100, kScanKatakana = 101,
  kScanMuhenkan = 102, kScanYen = 132,
};

struct ScanVk {
  uint32_t scan;
  uint32_t us;
  uint32_t jis;
};

// The same place carries a different pair of characters, and on Windows a different
// number, on the two layouts: on a JIS keyboard the row right of "0" reads "- ^ ¥", the
// row right of "P" "@ [", the row right of "L" "; : ]".
constexpr ScanVk kPlaceKeys[] = {
    {kScanMinus, kVkOemMinus, kVkOemMinus},      {kScanEqual, kVkOemPlus, kVkOem7},
    {kScanLeftBrace, kVkOem4, kVkOem3},          {kScanRightBrace, kVkOem6, kVkOem4},
    {kScanSemicolon, kVkOem1, kVkOemPlus},       {kScanApostrophe, kVkOem7, kVkOem1},
    {kScanGrave, kVkOem3, kVkOemAuto},           {kScanBackslash, kVkOem5, kVkOem6},
    {kScanComma, kVkOemComma, kVkOemComma},      {kScanDot, kVkOemPeriod, kVkOemPeriod},
    {kScanSlash, kVkOem2, kVkOem2},              {kScan102nd, kVkOem102, kVkOem102},
    {kScanRo, kVkOem102, kVkOem102},             {kScanYen, kVkOem5, kVkOem5},
    {kScanHenkan, kVkConvert, kVkConvert},       {kScanKatakana, kVkOemCopy, kVkOemCopy},
    {kScanMuhenkan, kVkNonConvert, kVkNonConvert},
};

// Without a scan code: the key that carries the character (shifted or not) on each layout.
// A shifted digit stands for its digit key.
struct CharVk {
  int key;
  uint32_t us;
  uint32_t jis;
};
constexpr CharVk kCharKeys[] = {
    {Qt::Key_Exclam, '1', '1'},          {Qt::Key_At, '2', kVkOem3},            {Qt::Key_QuoteDbl, kVkOem7, '2'},
    {Qt::Key_NumberSign, '3', '3'},      {Qt::Key_Dollar, '4', '4'},            {Qt::Key_Percent, '5', '5'},
    {Qt::Key_AsciiCircum, '6', kVkOem7}, {Qt::Key_Ampersand, '7', '6'},         {Qt::Key_Apostrophe, kVkOem7, '7'},
    {Qt::Key_Asterisk, '8', kVkOem1},    {Qt::Key_ParenLeft, '9', '8'},         {Qt::Key_ParenRight, '0', '9'},
    {Qt::Key_Minus, kVkOemMinus, kVkOemMinus}, {Qt::Key_Underscore, kVkOemMinus, kVkOem102},
    {Qt::Key_Equal, kVkOemPlus, kVkOemMinus},  {Qt::Key_Plus, kVkOemPlus, kVkOemPlus},
    {Qt::Key_AsciiTilde, kVkOem3, kVkOem7},    {Qt::Key_QuoteLeft, kVkOem3, kVkOem3},
    {Qt::Key_BracketLeft, kVkOem4, kVkOem4},   {Qt::Key_BraceLeft, kVkOem4, kVkOem4},
    {Qt::Key_BracketRight, kVkOem6, kVkOem6},  {Qt::Key_BraceRight, kVkOem6, kVkOem6},
    {Qt::Key_Backslash, kVkOem5, kVkOem102},   {Qt::Key_Bar, kVkOem5, kVkOem5},
    {Qt::Key_yen, kVkOem5, kVkOem5},           {Qt::Key_Semicolon, kVkOem1, kVkOemPlus},
    {Qt::Key_Colon, kVkOem1, kVkOem1},         {Qt::Key_Comma, kVkOemComma, kVkOemComma},
    {Qt::Key_Less, kVkOemComma, kVkOemComma},  {Qt::Key_Period, kVkOemPeriod, kVkOemPeriod},
    {Qt::Key_Greater, kVkOemPeriod, kVkOemPeriod}, {Qt::Key_Slash, kVkOem2, kVkOem2},
    {Qt::Key_Question, kVkOem2, kVkOem2},
};
// clang-format on

}  // namespace

uint32_t virtual_key(int qt_key, uint32_t scan, bool keypad, KeyLayout layout) {
  bool jis = layout == KeyLayout::kJis;
  if (keypad) {
    if (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9) return 0x60 + static_cast<uint32_t>(qt_key - Qt::Key_0);
    for (const KeyVk& k : kPadKeys) {
      if (k.key == qt_key) return k.vk;
    }
  }
  if ((qt_key >= Qt::Key_A && qt_key <= Qt::Key_Z) || (qt_key >= Qt::Key_0 && qt_key <= Qt::Key_9)) {
    return static_cast<uint32_t>(qt_key);
  }
  if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F24) return 0x70 + static_cast<uint32_t>(qt_key - Qt::Key_F1);
  for (const KeyVk& k : kFixedKeys) {
    if (k.key == qt_key) return k.vk;
  }
  if (scan != 0) {
    for (const ScanVk& p : kPlaceKeys) {
      if (p.scan == scan) return jis ? p.jis : p.us;
    }
  }
  for (const CharVk& c : kCharKeys) {
    if (c.key == qt_key) return jis ? c.jis : c.us;
  }
  return 0;
}

}  // namespace koru
