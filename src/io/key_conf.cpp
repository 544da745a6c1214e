// The built-in key tables and the "AT2X.KEY" key map parser.

#include "io/key_conf.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/paths.h"
#include "base/startup_log.h"
#include "base/user_file.h"
#include "io/io_joy.h"
#include "machine/machine_state.h"
#include "platform/host.h"

namespace koru {
namespace {

constexpr const char* kKeyMapName = "AT2X.KEY";
constexpr std::size_t kMostKeyMapBytes = 1 << 20;  // far more than every table takes
constexpr size_t kLineLimit = 255;

// Host keys by Windows virtual-key number, with the X68000 key code each stands for.
struct KeyPair {
  uint8_t host;
  uint8_t x68;
};

constexpr uint8_t kFirstModifier = 0x70;  // SHIFT, CTRL, OPT.1, OPT.2

// Cursor block, modifiers and function keys: F11 and F12 stand for OPT.1 and OPT.2, Pause
// for HELP, End for UNDO, Page Up and Page Down for ROLL DOWN and ROLL UP.
constexpr KeyPair kBuiltinKeys[] = {
    {0x10, 0x70}, {0x11, 0x71}, {0x13, 0x54}, {0x21, 0x39}, {0x22, 0x38}, {0x23, 0x3A}, {0x24, 0x36}, {0x25, 0x3B},
    {0x26, 0x3C}, {0x27, 0x3D}, {0x28, 0x3E}, {0x2D, 0x5E}, {0x2E, 0x37}, {0x7A, 0x72}, {0x7B, 0x73},
};

// The keys that also give a character: their key down only moves the key matrix, the
// character message brings the key word.
constexpr KeyPair kBuiltinTypingKeys[] = {
    {0x08, 0x0F},  // Backspace
    {0x09, 0x10},  // Tab
    {0x0D, 0x1D},  // Enter: RETURN
    {0x1B, 0x01},  // Escape: ESC
    {0x20, 0x35},  // Space
    {0x6A, 0x41},  // ten-key *
    {0x6B, 0x46},  // ten-key +
    {0x6D, 0x42},  // ten-key -
    {0x6E, 0x51},  // ten-key .
    {0x6F, 0x40},  // ten-key /
};

// The X68000's key for each letter A-Z (a JIS layout: three rows from key 0x11, 0x1E and
// 0x2A).
constexpr uint8_t kLetterKeys[26] = {0x1E, 0x2E, 0x2C, 0x20, 0x13, 0x21, 0x22, 0x23, 0x18, 0x24, 0x25, 0x26, 0x30,
                                     0x2F, 0x19, 0x1A, 0x11, 0x14, 0x1F, 0x15, 0x17, 0x2D, 0x12, 0x2B, 0x16, 0x2A};

// Ten-key pad 0-9.
constexpr uint8_t kTenKeys[10] = {0x4F, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x43, 0x44, 0x45};

// Characters and the key that carries them, shifted or not, on the X68000's own layout.
constexpr KeyPair kBuiltinCharacters[] = {
    {0x08, 0x0F}, {0x09, 0x10}, {0x0D, 0x1D}, {0x1B, 0x01}, {0x20, 0x35}, {'!', 0x02}, {'"', 0x03}, {'#', 0x04},
    {'$', 0x05},  {'%', 0x06},  {'&', 0x07},  {'\'', 0x08}, {'(', 0x09},  {')', 0x0A}, {'-', 0x0C}, {'=', 0x0C},
    {'^', 0x0D},  {'~', 0x0D},  {'\\', 0x0E}, {'|', 0x0E},  {'@', 0x1B},  {'`', 0x1B}, {'[', 0x1C}, {'{', 0x1C},
    {';', 0x27},  {'+', 0x27},  {':', 0x28},  {'*', 0x28},  {']', 0x29},  {'}', 0x29}, {',', 0x31}, {'<', 0x31},
    {'.', 0x32},  {'>', 0x32},  {'/', 0x33},  {'?', 0x33},  {'_', 0x34},
};

// The digit keys 0-9 of the main block.
uint8_t digit_key(int d) { return static_cast<uint8_t>(d == 0 ? 0x0B : 0x01 + d); }

enum class Section { kNone, kSca, kAsc, kTsca, kTasc, kKey, kPad };

bool starts_with(std::string_view line, std::string_view marker) { return line.substr(0, marker.size()) == marker; }

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A hexadecimal number as the C library's %x conversion takes it: leading white space,
// an optional sign and "0x", then at least one digit. Wraps like an unsigned conversion.
bool parse_hex(std::string_view s, size_t& at, uint32_t& value) {
  while (at < s.size() && is_space(s[at])) ++at;
  bool negative = false;
  if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
  if (at + 2 < s.size() && s[at] == '0' && (s[at + 1] == 'x' || s[at + 1] == 'X') && hex_digit(s[at + 2]) >= 0) {
    at += 2;
  }
  size_t first = at;
  uint32_t v = 0;
  while (at < s.size() && hex_digit(s[at]) >= 0) v = v * 16 + static_cast<uint32_t>(hex_digit(s[at++]));
  if (at == first) return false;
  value = negative ? 0u - v : v;
  return true;
}

// "v=h", "v = h" or "v<tab>=<tab>h": two hexadecimal numbers joined by an equals sign.
bool parse_pair(std::string_view line, uint32_t& v, uint32_t& h) {
  size_t at = 0;
  if (!parse_hex(line, at, v)) return false;
  while (at < line.size() && is_space(line[at])) ++at;
  if (at >= line.size() || line[at] != '=') return false;
  ++at;
  return parse_hex(line, at, h);
}

void store_pair(Section section, uint32_t v, uint32_t h, KeyMap& map) {
  uint8_t value = static_cast<uint8_t>(v);
  bool no_key_word = (v & 0x8000) != 0;
  switch (section) {
    case Section::kSca:
      map.scan_table[h & 0xFF] = value;
      if (no_key_word) map.scan_flags[h & 0xFF] = value;
      break;
    case Section::kTsca:
      map.scan_table[0x80 + (h & 0x7F)] = value;
      if (no_key_word) map.scan_flags[h & 0xFF] = value;
      break;
    case Section::kAsc: map.ascii_table[h & 0xFF] = value; break;
    case Section::kTasc: map.ascii_table[0x80 + (h & 0x7F)] = value; break;
    case Section::kKey: map.key_table[h & 0xFF] = static_cast<uint8_t>(v & 0x7F); break;
    default: break;
  }
}

// Reads the file line by line; the parser sees each line once.
class KeyMapParser {
 public:
  explicit KeyMapParser(KeyMap& map) : map_(map) {
    std::memset(map.scan_table, 0, sizeof map.scan_table);
    std::memset(map.scan_flags, 0, sizeof map.scan_flags);
    std::memset(map.ascii_table, 0, sizeof map.ascii_table);
    std::memset(map.key_table, 0, sizeof map.key_table);
  }

  // False once the line "/end" has been seen.
  bool line(std::string_view line) {
    line = line.substr(0, std::min(line.find('\0'), kLineLimit));  // a NUL byte ends the line
    std::string lower(line);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (starts_with(lower, "/sca")) {
      section_ = Section::kSca;
    } else if (starts_with(lower, "/asc")) {
      section_ = Section::kAsc;
    } else if (starts_with(lower, "/tsca")) {
      section_ = Section::kTsca;
    } else if (starts_with(lower, "/tasc")) {
      section_ = Section::kTasc;
    } else if (starts_with(lower, "/key")) {
      section_ = Section::kKey;
    } else if (starts_with(lower, "/pad")) {
      section_ = Section::kPad;
    } else if (starts_with(lower, "/end")) {
      return false;
    } else if (starts_with(lower, ";") || starts_with(lower, "#")) {
      // comment
    } else if (section_ == Section::kPad) {
      define_pad_row(line, result_.old_pad_format);
    } else if (section_ != Section::kNone) {
      uint32_t v = 0, h = 0;
      if (parse_pair(lower, v, h)) store_pair(section_, v, h, map_);
    }
    return true;
  }

  KeyMapResult result() const { return result_; }

 private:
  KeyMap& map_;
  Section section_ = Section::kNone;
  KeyMapResult result_;
};

// Reads the next line of at most kLineLimit characters into `line`; the rest of a longer
// line is skipped, not read as a line of its own. False at the end of the file.
bool read_line(std::FILE* f, std::string& line) {
  line.clear();
  int c;
  bool any = false;
  while ((c = std::fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line.size() < kLineLimit) line.push_back(static_cast<char>(c));
  }
  return any;
}

}  // namespace

void set_builtin_key_tables(KeyMap& map) {
  std::memset(map.scan_table, 0, sizeof map.scan_table);
  std::memset(map.scan_flags, 0, sizeof map.scan_flags);
  std::memset(map.ascii_table, 0, sizeof map.ascii_table);
  std::memset(map.key_table, 0, sizeof map.key_table);
  // A key that gives a character leaves the key word to the character message, and the
  // modifiers SHIFT, CTRL, OPT.1 and OPT.2 put none into the buffer when pressed: their
  // flag is their code. The cursor, editing and function keys give no character, so their
  // key down puts the key word into the buffer itself.
  auto key = [&](uint32_t host, uint8_t x68, bool no_key_word) {
    map.scan_table[host] = map.key_table[host] = x68;
    map.scan_flags[host] = no_key_word ? x68 : 0;
  };
  for (KeyPair p : kBuiltinKeys) key(p.host, p.x68, p.x68 >= kFirstModifier);
  for (int i = 0; i < 10; ++i) key(0x70 + i, static_cast<uint8_t>(0x63 + i), false);  // F1-F10
  for (KeyPair p : kBuiltinTypingKeys) key(p.host, p.x68, true);
  for (int i = 0; i < 26; ++i) key('A' + i, kLetterKeys[i], true);
  for (int i = 0; i < 10; ++i) key('0' + i, digit_key(i), true);
  for (int i = 0; i < 10; ++i) key(0x60 + i, kTenKeys[i], true);

  for (KeyPair p : kBuiltinCharacters) map.ascii_table[p.host] = p.x68;
  for (int i = 0; i < 10; ++i) map.ascii_table['0' + i] = digit_key(i);
  for (int i = 0; i < 26; ++i) map.ascii_table['A' + i] = map.ascii_table['a' + i] = kLetterKeys[i];
}

void install_key_map() {
  add_construct_step([] { set_builtin_key_tables(machine.key_map); });
}

KeyMapResult parse_key_map(std::string_view text, KeyMap& map) {
  KeyMapParser parser(map);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    if (!parser.line(text.substr(at, end - at))) break;
    at = end + 1;
  }
  return parser.result();
}

void load_key_map() {
  const ProgramPaths& paths = program_paths();
  // Read without blocking on a pipe or a device; a key map that exists but cannot be read
  // is named, and the built-in keys stay.
  std::string path = join_path(paths.start_folder, kKeyMapName);
  UserFileRead r = read_user_file(path, kMostKeyMapBytes);
  if (r.status == UserFileRead::kMissing) {
    path = join_path(paths.exe_folder, kKeyMapName);
    r = read_user_file(path, kMostKeyMapBytes);
  }
  if (r.status == UserFileRead::kFailed) report_unreadable(path, "the key map", r.reason);
  if (r.status != UserFileRead::kRead || r.data.empty()) return;
  append_log("loading..:" + path);
  FilePtr f(::fmemopen(r.data.data(), r.data.size(), "r"));
  if (!f) return;
  KeyMapParser parser(machine.key_map);
  std::string line;
  while (read_line(f.get(), line) && parser.line(line)) {
  }
  if (parser.result().old_pad_format) {
    host_dialogs().message_box("PADの定義ファイルが変更になりました。\n\r新しいAT2X.KEYに差し替えてください。",
                               "PAD定義変更のお知らせ", MessageIcon::kInformation);
  }
}

}  // namespace koru
