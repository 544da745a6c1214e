// The X68000 keyboard's legends and the key codes the keyboard sends for them.

#include "script/key_names.h"

#include <cctype>
#include <string>

namespace koru {
namespace {

// Turns a key's legend into its code by a linear search over a fixed table. The wanted name and
// the table's names pass through the same folding before they are compared, so neither case nor
// blanks decide a match. No entry has code 0, which leaves 0 free to mean that nothing matched.
struct KeyName {
  const char* name;
  // Not unique: a key with several spellings has one entry for each, so "¥", "YEN" and the
  // backslash all give 0x0E.
  uint8_t code;
};

// clang-format off
constexpr KeyName kKeys[] = {
    {"ESC", 0x01},
    {"1", 0x02}, {"2", 0x03}, {"3", 0x04}, {"4", 0x05}, {"5", 0x06}, {"6", 0x07}, {"7", 0x08}, {"8", 0x09},
    {"9", 0x0A}, {"0", 0x0B}, {"-", 0x0C}, {"^", 0x0D}, {"¥", 0x0E}, {"YEN", 0x0E}, {"\\", 0x0E}, {"BS", 0x0F},
    {"TAB", 0x10},
    {"Q", 0x11}, {"W", 0x12}, {"E", 0x13}, {"R", 0x14}, {"T", 0x15}, {"Y", 0x16}, {"U", 0x17}, {"I", 0x18},
    {"O", 0x19}, {"P", 0x1A}, {"@", 0x1B}, {"[", 0x1C}, {"RETURN", 0x1D},
    {"A", 0x1E}, {"S", 0x1F}, {"D", 0x20}, {"F", 0x21}, {"G", 0x22}, {"H", 0x23}, {"J", 0x24}, {"K", 0x25},
    {"L", 0x26}, {";", 0x27}, {":", 0x28}, {"]", 0x29},
    {"Z", 0x2A}, {"X", 0x2B}, {"C", 0x2C}, {"V", 0x2D}, {"B", 0x2E}, {"N", 0x2F}, {"M", 0x30}, {",", 0x31},
    {".", 0x32}, {"/", 0x33}, {"_", 0x34},
    {"SPACE", 0x35}, {"HOME", 0x36}, {"DEL", 0x37}, {"ROLL UP", 0x38}, {"ROLL DOWN", 0x39}, {"UNDO", 0x3A},
    {"LEFT", 0x3B}, {"UP", 0x3C}, {"RIGHT", 0x3D}, {"DOWN", 0x3E},
    {"CLR", 0x3F}, {"TEN/", 0x40}, {"TEN*", 0x41}, {"TEN-", 0x42}, {"TEN7", 0x43}, {"TEN8", 0x44},
    {"TEN9", 0x45}, {"TEN+", 0x46}, {"TEN4", 0x47}, {"TEN5", 0x48}, {"TEN6", 0x49}, {"TEN=", 0x4A},
    {"TEN1", 0x4B}, {"TEN2", 0x4C}, {"TEN3", 0x4D}, {"ENTER", 0x4E}, {"TEN0", 0x4F}, {"TEN,", 0x50},
    {"TEN.", 0x51},
    {"記号入力", 0x52}, {"KIGOU", 0x52}, {"登録", 0x53}, {"TOUROKU", 0x53}, {"HELP", 0x54},
    {"XF1", 0x55}, {"XF2", 0x56}, {"XF3", 0x57}, {"XF4", 0x58}, {"XF5", 0x59},
    {"かな", 0x5A}, {"KANA", 0x5A}, {"ローマ字", 0x5B}, {"ROMAJI", 0x5B}, {"コード入力", 0x5C}, {"CODE", 0x5C},
    {"CAPS", 0x5D}, {"INS", 0x5E}, {"ひらがな", 0x5F}, {"HIRAGANA", 0x5F}, {"全角", 0x60}, {"ZENKAKU", 0x60},
    {"BREAK", 0x61}, {"COPY", 0x62},
    {"F1", 0x63}, {"F2", 0x64}, {"F3", 0x65}, {"F4", 0x66}, {"F5", 0x67}, {"F6", 0x68}, {"F7", 0x69},
    {"F8", 0x6A}, {"F9", 0x6B}, {"F10", 0x6C},
    {"SHIFT", 0x70}, {"CTRL", 0x71}, {"OPT.1", 0x72}, {"OPT.2", 0x73},
};
// clang-format on

// Upper case for ASCII letters, without blanks: "roll up" and "ROLLUP" compare equal.
std::string folded(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ') continue;
    // The cast keeps the bytes of non-ASCII legends from reaching toupper as negative values,
    // which is undefined where char is signed.
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

}  // namespace

uint32_t key_code_by_name(std::string_view name) {
  std::string wanted = folded(name);
  // A name of nothing but blanks also ends here, since it folds to an empty string.
  if (wanted.empty()) return 0;
  for (const KeyName& k : kKeys) {
    // The table's side is folded too because its names may hold blanks: "roll up" becomes
    // "ROLLUP", as does the entry "ROLL UP", and the result is 0x38.
    if (folded(k.name) == wanted) return k.code;
  }
  return 0;
}

}  // namespace koru
