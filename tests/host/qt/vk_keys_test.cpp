// Qt keys to virtual-key numbers on JIS and US layouts and the ten-key pad.

#include "host/qt/vk_keys.h"

#include <gtest/gtest.h>

#include <Qt>

namespace koru::test {
namespace {

struct Case {
  int key;
  uint32_t scan;  // 0: no scan code, the character decides
  uint32_t us;
  uint32_t jis;
};

// clang-format off
const Case kCases[] = {
    // The same on both layouts.
    {Qt::Key_A, 38, 'A', 'A'},             {Qt::Key_Z, 0, 'Z', 'Z'},
    {Qt::Key_5, 14, '5', '5'},             {Qt::Key_F1, 67, 0x70, 0x70},
    {Qt::Key_F12, 0, 0x7B, 0x7B},          {Qt::Key_Return, 36, 0x0D, 0x0D},
    {Qt::Key_Escape, 9, 0x1B, 0x1B},       {Qt::Key_Left, 113, 0x25, 0x25},
    {Qt::Key_Shift, 50, 0x10, 0x10},       {Qt::Key_Control, 37, 0x11, 0x11},
    {Qt::Key_Comma, 59, 0xBC, 0xBC},       {Qt::Key_Slash, 0, 0xBF, 0xBF},
    // The places whose number differs: on a JIS keyboard the key right of "0" reads
    // "- =", the next "^ ~", right of "P" "@ `" and "[ {", right of "L" "; +" and ": *".
    {Qt::Key_Equal, 21, 0xBB, 0xDE},       {Qt::Key_BracketLeft, 34, 0xDB, 0xC0},
    {Qt::Key_BracketRight, 35, 0xDD, 0xDB}, {Qt::Key_Apostrophe, 48, 0xDE, 0xBA},
    {Qt::Key_Semicolon, 47, 0xBA, 0xBB},   {Qt::Key_QuoteLeft, 49, 0xC0, 0xF3},
    {Qt::Key_Backslash, 51, 0xDC, 0xDD},   {Qt::Key_Backslash, 97, 0xE2, 0xE2},
    // Without a scan code the character names the key the layout puts it on.
    {Qt::Key_At, 0, '2', 0xC0},            {Qt::Key_AsciiCircum, 0, '6', 0xDE},
    {Qt::Key_QuoteDbl, 0, 0xDE, '2'},      {Qt::Key_Colon, 0, 0xBA, 0xBA},
    {Qt::Key_Semicolon, 0, 0xBA, 0xBB},    {Qt::Key_Plus, 0, 0xBB, 0xBB},
    {Qt::Key_Equal, 0, 0xBB, 0xBD},        {Qt::Key_ParenLeft, 0, '9', '8'},
    {Qt::Key_Asterisk, 0, '8', 0xBA},      {Qt::Key_Underscore, 0, 0xBD, 0xE2},
    {Qt::Key_Backslash, 0, 0xDC, 0xE2},    {Qt::Key_Bar, 0, 0xDC, 0xDC},
    // Keys of the Japanese keyboard.
    {Qt::Key_Henkan, 100, 0x1C, 0x1C},     {Qt::Key_Muhenkan, 102, 0x1D, 0x1D},
    {Qt::Key_Hiragana_Katakana, 101, 0xF2, 0xF2},
};
// clang-format on

TEST(VirtualKeys, JisAndUsLayouts) {
  for (const Case& c : kCases) {
    EXPECT_EQ(virtual_key(c.key, c.scan, false, KeyLayout::kUs), c.us)
        << "key " << std::hex << c.key << " scan " << std::dec << c.scan;
    EXPECT_EQ(virtual_key(c.key, c.scan, false, KeyLayout::kJis), c.jis)
        << "key " << std::hex << c.key << " scan " << std::dec << c.scan;
  }
}

TEST(VirtualKeys, TenKeyPad) {
  EXPECT_EQ(virtual_key(Qt::Key_0, 90, true, KeyLayout::kUs), 0x60u);
  EXPECT_EQ(virtual_key(Qt::Key_9, 81, true, KeyLayout::kJis), 0x69u);
  EXPECT_EQ(virtual_key(Qt::Key_Asterisk, 63, true, KeyLayout::kJis), 0x6Au);
  EXPECT_EQ(virtual_key(Qt::Key_Plus, 86, true, KeyLayout::kUs), 0x6Bu);
  EXPECT_EQ(virtual_key(Qt::Key_Minus, 82, true, KeyLayout::kUs), 0x6Du);
  EXPECT_EQ(virtual_key(Qt::Key_Period, 91, true, KeyLayout::kUs), 0x6Eu);
  EXPECT_EQ(virtual_key(Qt::Key_Slash, 106, true, KeyLayout::kUs), 0x6Fu);
  EXPECT_EQ(virtual_key(Qt::Key_Enter, 104, true, KeyLayout::kUs), 0x0Du);
}

}  // namespace
}  // namespace koru::test
