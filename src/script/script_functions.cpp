// The functions a script calls: bound to Lua here, the ones that only combine others
// written in Lua below (the prelude). Every binding checks its arguments itself and
// reports a mistake with the script's file and line; none of them keeps a C++ object
// alive across a Lua error or a yield (Lua leaves a function by a long jump).

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/state_commands.h"
#include "cpu/memory.h"
#include "host/screenshot.h"
#include "io/io_joy.h"
#include "io/io_key.h"
#include "io/io_mouse.h"
#include "machine/machine_state.h"
#include "script/frame_hash.h"
#include "script/key_names.h"
#include "script/screen_text.h"
#include "script/script_runner.h"
#include "storage/disk_image.h"
#include "video/video_output.h"

namespace koru {
namespace {

// Gives a Lua script its hold on the emulated machine, as global functions and as tables such as
// keyboard, screen and memory. A call from Lua enters bound, which finds the runner, runs the C++
// binding and turns the outcome into results, a Lua error or a yield. Bindings throw ScriptError
// for a mistake, and those that let time pass tell the runner first and then return kYield. Held
// keys and joystick lines live in the runner's Held record, so separate hold and release calls
// work on one state. open_script_functions registers the bindings before it runs the prelude,
// because the prelude adds its functions to tables the bindings created.
struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A binding otherwise returns how many values it pushed, which is zero or more, so -1 cannot be
// mistaken for a count.
constexpr int kYield = -1;

// The runner's address is upvalue 1 of the closure, put there by open_script_functions. A binding
// registered without that upvalue would dereference a null pointer here, and the runner must
// outlive every call the script makes.
ScriptRunner& runner_of(lua_State* L) { return *static_cast<ScriptRunner*>(lua_touserdata(L, lua_upvalueindex(1))); }

// Runs a binding; a ScriptError becomes a Lua error at the script's line, a kYield result
// a yield, both after every C++ object of the binding is gone.
template <int (*F)(lua_State*, ScriptRunner&)>
int bound(lua_State* L) {
  ScriptRunner& runner = runner_of(L);
  // Only plain values cross from the try block to the lines after it, so nothing with a destructor
  // is left when lua_error or lua_yield jumps away.
  bool failed = false;
  int results = 0;
  try {
    results = F(L, runner);
  } catch (const std::exception& e) {
    std::string message = runner.where(L) + e.what();
    // Lua copies the bytes onto its own stack, so the message is still there for lua_error after
    // this handler has destroyed the C++ string.
    lua_pushlstring(L, message.data(), message.size());
    failed = true;
  }
  if (failed) return lua_error(L);
  // No continuation is given, so a resume goes back to the Lua caller and not into the binding. A
  // binding must therefore have done all its work before it returns kYield.
  if (results == kYield) return lua_yield(L, 0);
  return results;
}

// ---- arguments ----

int64_t integer_at(lua_State* L, int i, const char* what) {
  int ok = 0;
  // Lua's own conversion decides what is whole: 3, 3.0 and the text "3" pass, while 3.5, nil and a
  // table leave ok at 0.
  lua_Integer v = lua_tointegerx(L, i, &ok);
  if (!ok) throw ScriptError(std::string(what) + " must be a whole number");
  return v;
}

// A missing argument and an explicit nil both take the fallback; a value of the wrong kind is
// still an error.
int64_t integer_or(lua_State* L, int i, int64_t fallback, const char* what) {
  return lua_isnoneornil(L, i) ? fallback : integer_at(L, i, what);
}

std::string text_at(lua_State* L, int i, const char* what) {
  // The type is tested exactly because lua_isstring would accept numbers too, and lua_tolstring
  // would then change the number on the stack into a text.
  if (lua_type(L, i) != LUA_TSTRING) throw ScriptError(std::string(what) + " must be a text");
  std::size_t n = 0;
  const char* s = lua_tolstring(L, i, &n);
  // The copy goes by length, so a text with zero bytes inside arrives whole.
  return std::string(s, n);
}

uint32_t address_at(lua_State* L, int i) {
  int64_t a = integer_at(L, i, "the address");
  // The test is made on the 64-bit value, before the cast below could wrap an address such as -1
  // or $1000000 into one that looks valid.
  if (a < 0 || a > 0xFFFFFF) throw ScriptError("the address must lie in $000000-$FFFFFF");
  return static_cast<uint32_t>(a);
}

void push_text(lua_State* L, const std::string& s) { lua_pushlstring(L, s.data(), s.size()); }

std::string hex_address(uint32_t a) {
  // At least six digits are printed, so $1F shows as $00001F.
  char text[16];
  std::snprintf(text, sizeof text, "$%06X", static_cast<unsigned>(a));
  return text;
}

// ---- time and the end ----

int wait_frames(lua_State* L, ScriptRunner& r) {
  int64_t n = integer_or(L, 1, 1, "wait's number of frames");
  if (n < 0) throw ScriptError("wait's number of frames must not be negative");
  // wait(0) returns at once without a yield, so the machine does not advance.
  if (n == 0) return 0;
  // The runner has to learn the number of frames before the yield, as control does not come back
  // to this function afterwards.
  r.wait(static_cast<uint64_t>(n));
  return kYield;
}

int frame_number(lua_State* L, ScriptRunner& r) {
  lua_pushinteger(L, static_cast<lua_Integer>(r.frames()));
  return 1;
}

int stop_run(lua_State* L, ScriptRunner& r) {
  int64_t status = integer_or(L, 1, 0, "stop's exit status");
  if (status < 0 || status > 255) throw ScriptError("stop's exit status must be 0-255");
  r.stop(static_cast<int>(status));
  // Yielding leaves the script at this call, where returning would let it run on to its next line.
  return kYield;
}

// When the argument is no text, text_at's own complaint is thrown instead of the message. Either
// way bound puts the script's position in front.
int fail_here(lua_State* L, ScriptRunner&) { throw ScriptError(text_at(L, 1, "the message")); }

// ---- the keyboard ----

uint32_t key_at(lua_State* L, int i) {
  std::string name = text_at(L, i, "a key's name");
  uint32_t code = key_code_by_name(name);
  if (code == 0) throw ScriptError("there is no key named \"" + name + "\" (docs/SCRIPTING.md lists the keys)");
  return code;
}

// A key moves only when it is not already where it is asked to go: held twice, it is
// pressed once.
void set_key(ScriptRunner& r, uint32_t code, bool down) {
  if (r.held().keys[code] == down) return;
  r.held().keys[code] = down;
  if (down) {
    press_x68_key(code);
  } else {
    release_x68_key(code);
  }
}

// Serves both hold and release. A call without names is refused, since both loops would pass over
// it and the script's mistake would go unnoticed.
int key_change(lua_State* L, ScriptRunner& r, bool down) {
  int n = lua_gettop(L);
  if (n == 0) throw ScriptError(down ? "keyboard.hold needs a key's name" : "keyboard.release needs a key's name");
  for (int i = 1; i <= n; ++i) key_at(L, i);  // every name checked before any key moves
  for (int i = 1; i <= n; ++i) set_key(r, key_at(L, i), down);
  return 0;
}

int key_hold(lua_State* L, ScriptRunner& r) { return key_change(L, r, true); }
int key_release(lua_State* L, ScriptRunner& r) { return key_change(L, r, false); }
int key_release_all(lua_State*, ScriptRunner& r) {
  // set_key skips the codes not marked as held, so only keys that hold has pressed are released.
  for (uint32_t code = 0; code < 128; ++code) set_key(r, code, false);
  return 0;
}

// The prelude's typing: true when a key types the character.
int character_down(lua_State* L, ScriptRunner&) {
  int64_t ch = integer_at(L, 1, "the character");
  bool shift = false;
  // The range is tested first, so the lookup and the cast see only 1-127. A byte of a multi-byte
  // UTF-8 character, such as 0xC3, gives false. That is returned rather than raised, so that
  // keyboard.type can name the character in its own message.
  bool typed = ch > 0 && ch < 0x80 && key_of_character(static_cast<uint32_t>(ch), shift) != 0;
  if (typed) press_character(static_cast<uint32_t>(ch));
  lua_pushboolean(L, typed);
  return 1;
}

int character_up(lua_State* L, ScriptRunner&) {
  int64_t ch = integer_at(L, 1, "the character");
  // The same range as in character_down: a character outside it was never pressed and is ignored
  // here.
  if (ch > 0 && ch < 0x80) release_character(static_cast<uint32_t>(ch));
  return 0;
}

// ---- joysticks ----

uint32_t port_at(lua_State* L) {
  int64_t port = integer_at(L, 1, "the joystick port");
  if (port != 1 && port != 2) throw ScriptError("the joystick port is 1 or 2");
  // Scripts count the ports from 1 and the arrays in Held from 0, so port 2 becomes index 1.
  return static_cast<uint32_t>(port - 1);
}

// A line's name: its port bit (lines) or its pad source (sources).
void line_at(lua_State* L, int i, uint32_t& lines, uint32_t& sources) {
  std::string name = text_at(L, i, "a joystick line");
  // Names match in either case. The cast to unsigned char is needed because tolower is undefined
  // for the negative values a plain char may hold.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr struct {
    const char* name;
    uint32_t line;
  } kLines[] = {{"up", kJoyUp},       {"down", kJoyDown},  {"left", kJoyLeft},
                {"right", kJoyRight}, {"a", kJoyTriggerA}, {"b", kJoyTriggerB}};
  for (const auto& l : kLines) {
    if (name == l.name) {
      // The bit is added to what the caller has gathered, so one call can name several lines.
      lines |= l.line;
      return;
    }
  }
  if (name.rfind("button", 0) == 0) {
    int n = std::atoi(name.c_str() + 6);
    // atoi stops at the first character that is no digit, so the name is rebuilt and compared:
    // "button3x" yields 3 but is not "button3", and "button01" is refused likewise.
    if (n >= 1 && n <= 12 && name == "button" + std::to_string(n)) {
      // button1 is bit 4 and button12 is bit 15; bits 0-3 are not reachable through these names.
      sources |= 1u << (3 + n);
      return;
    }
  }
  throw ScriptError("there is no joystick line \"" + name + "\" (up, down, left, right, a, b, button1-button12)");
}

int joystick_change(lua_State* L, ScriptRunner& r, bool hold) {
  uint32_t j = port_at(L);
  uint32_t lines = 0, sources = 0;
  int n = lua_gettop(L);
  if (n < 2) throw ScriptError("name the joystick's lines");
  // All names are read into the two masks before Held is touched, so an unknown name leaves the
  // joystick as it was.
  for (int i = 2; i <= n; ++i) line_at(L, i, lines, sources);
  ScriptRunner::Held& h = r.held();
  if (hold) {
    h.joystick_lines[j] |= lines;
    h.joystick_sources[j] |= sources;
  } else {
    h.joystick_lines[j] &= ~lines;
    h.joystick_sources[j] &= ~sources;
  }
  // The whole held state is handed over, not just the change: with "up" held, holding "a" passes
  // both lines, and releasing "a" afterwards passes "up" alone.
  joystick_hold(j, h.joystick_lines[j], h.joystick_sources[j]);
  return 0;
}

int joy_hold(lua_State* L, ScriptRunner& r) { return joystick_change(L, r, true); }
int joy_release(lua_State* L, ScriptRunner& r) { return joystick_change(L, r, false); }
int joy_release_all(lua_State* L, ScriptRunner& r) {
  uint32_t j = port_at(L);
  r.held().joystick_lines[j] = r.held().joystick_sources[j] = 0;
  joystick_hold(j, 0, 0);
  return 0;
}

// ---- the mouse ----

int mouse_move_to(lua_State* L, ScriptRunner&) {
  mouse_pointer_at(integer_at(L, 1, "x"), integer_at(L, 2, "y"));
  return 0;
}

int mouse_move_by(lua_State* L, ScriptRunner&) {
  int64_t dx = integer_at(L, 1, "dx"), dy = integer_at(L, 2, "dy");
  // The pointer is set by absolute position, so the movement is added to the present one: from x
  // 100, a dx of -30 asks for 70.
  mouse_pointer_at(machine.mouse.x + dx, machine.mouse.y + dy);
  return 0;
}

int mouse_position(lua_State* L, ScriptRunner&) {
  lua_pushinteger(L, machine.mouse.x);
  lua_pushinteger(L, machine.mouse.y);
  return 2;
}

uint32_t button_at(lua_State* L) {
  // Without a name the left button is meant, which is also what lets the prelude's mouse.click()
  // work without arguments.
  std::string name = lua_isnoneornil(L, 1) ? std::string("left") : text_at(L, 1, "the mouse button");
  if (name == "left") return kMouseLeft;
  if (name == "right") return kMouseRight;
  throw ScriptError("the mouse button is \"left\" or \"right\"");
}

int mouse_hold(lua_State* L, ScriptRunner&) {
  mouse_button(button_at(L), true);
  return 0;
}

int mouse_release(lua_State* L, ScriptRunner&) {
  mouse_button(button_at(L), false);
  return 0;
}

// ---- the screen ----

int screen_text_of(lua_State* L, ScriptRunner&) {
  push_text(L, screen_text());
  return 1;
}

int screen_lines_of(lua_State* L, ScriptRunner&) {
  std::vector<std::string> lines = screen_text_lines();
  lua_createtable(L, static_cast<int>(lines.size()), 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    push_text(L, lines[i]);
    // The text lies on top, so the table is at -2; rawseti pops the text and leaves the table on
    // top for the next round. Row 0 becomes entry 1, as Lua counts.
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

int screen_line_of(lua_State* L, ScriptRunner&) {
  int64_t n = integer_at(L, 1, "the row");
  std::vector<std::string> lines = screen_text_lines();
  // Any displayed row is valid, a blank one giving an empty text. When no screen can be read there
  // are no rows, and every number is refused.
  if (n < 1 || n > static_cast<int64_t>(lines.size())) {
    throw ScriptError("the screen has rows 1-" + std::to_string(lines.size()));
  }
  push_text(L, lines[static_cast<std::size_t>(n - 1)]);
  return 1;
}

int screen_shows_text(lua_State* L, ScriptRunner&) {
  lua_pushboolean(L, screen_shows(text_at(L, 1, "the text")));
  return 1;
}

int screen_find_text(lua_State* L, ScriptRunner&) {
  int row = 0, column = 0;
  if (!screen_find(text_at(L, 1, "the text"), row, column)) {
    lua_pushnil(L);
    return 1;
  }
  // Both numbers count from 1. The column counts cells, not characters: text that follows one
  // full-width character at the left edge is found at column 3.
  lua_pushinteger(L, row + 1);
  lua_pushinteger(L, column + 1);
  return 2;
}

int screen_hash(lua_State* L, ScriptRunner&) {
  FrameRect rect = whole_frame();
  // The first argument alone decides: without it the whole frame is hashed, with it the other
  // three are required as well.
  if (!lua_isnoneornil(L, 1)) {
    rect = {static_cast<int32_t>(integer_at(L, 1, "x")), static_cast<int32_t>(integer_at(L, 2, "y")),
            static_cast<int32_t>(integer_at(L, 3, "the width")), static_cast<int32_t>(integer_at(L, 4, "the height"))};
  }
  std::string why;
  std::string hash = frame_hash(rect, why);
  // An empty hash is the sign of failure, with the reason in why.
  if (hash.empty()) throw ScriptError("screen.hash: " + why);
  push_text(L, hash);
  return 1;
}

int screen_shot(lua_State* L, ScriptRunner&) {
  std::string path = text_at(L, 1, "the file name");
  draw_frame_composition();
  std::string why;
  if (!write_screenshot(video_output(), path, why)) throw ScriptError("cannot write '" + path + "': " + why);
  return 0;
}

int screen_size(lua_State* L, ScriptRunner&) {
  draw_frame_composition();
  lua_pushinteger(L, video_output().width);
  lua_pushinteger(L, video_output().height);
  return 2;
}

// ---- sound ----

int sound_capture(lua_State* L, ScriptRunner& r) {
  std::string path = text_at(L, 1, "the file name");
  // The runner finishes an earlier capture before the new file is opened, so a failure there is
  // reported as that capture's and not blamed on the new name.
  if (!r.finish()) throw ScriptError("the capture before could not be written");
  if (!r.capture().open(path, 44100)) throw ScriptError("cannot write '" + path + "'");
  return 0;
}

int sound_stop_capture(lua_State*, ScriptRunner& r) {
  if (!r.capture().is_open()) throw ScriptError("no sound capture is running");
  if (!r.capture().close()) throw ScriptError("writing the sound capture failed");
  return 0;
}

int sound_level(lua_State* L, ScriptRunner& r) {
  int64_t frames = integer_or(L, 1, 10, "the number of frames");
  if (frames < 1) throw ScriptError("the number of frames must be at least 1");
  ScriptRunner::Level l = r.level(static_cast<uint32_t>(frames));
  // The root mean square as a fraction of 16-bit full scale: samples that are all 16384 or -16384
  // give 0.5. With no samples the level is 0, which avoids dividing by zero.
  double rms = l.samples ? std::sqrt(l.sum_squares / static_cast<double>(l.samples)) / 32768.0 : 0.0;
  lua_pushnumber(L, rms);
  lua_pushnumber(L, l.peak / 32768.0);
  return 2;
}

// ---- memory and registers ----

template <int Bytes>
int memory_read(lua_State* L, ScriptRunner&) {
  uint32_t a = address_at(L, 1);
  ProbeResult p = Bytes == 1 ? probe_read8(a) : Bytes == 2 ? probe_read16(a) : probe_read32(a);
  // A fault comes back in the probe's result and ends as a script error that names the address.
  if (p.error) throw ScriptError("no memory answers at " + hex_address(a) + " (bus or address error)");
  lua_pushinteger(L, p.value);
  return 1;
}

template <int Bytes>
int memory_write(lua_State* L, ScriptRunner&) {
  uint32_t a = address_at(L, 1);
  int64_t v = integer_at(L, 2, "the value");
  // The conversion keeps the low 32 bits, so a script may write a negative number: -1 becomes
  // $FFFFFFFF.
  uint32_t value = static_cast<uint32_t>(v);
  uint32_t error = Bytes == 1 ? probe_write8(a, value) : Bytes == 2 ? probe_write16(a, value) : probe_write32(a, value);
  if (error) throw ScriptError("no memory answers at " + hex_address(a) + " (bus or address error)");
  return 0;
}

int cpu_registers(lua_State* L, ScriptRunner&) {
  const CpuState& c = machine.cpu;
  // Room for the 16 data and address registers plus pc, sr, usp and ssp.
  lua_createtable(L, 0, 20);
  static constexpr const char* kNames[16] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7",
                                             "a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7"};
  for (int i = 0; i < 16; ++i) {
    lua_pushinteger(L, c.regs[i]);
    lua_setfield(L, -2, kNames[i]);
  }
  lua_pushinteger(L, c.pc);
  lua_setfield(L, -2, "pc");
  lua_pushinteger(L, c.sr());
  lua_setfield(L, -2, "sr");
  // Bit 13 of the 68000's status register is the supervisor bit.
  bool supervisor = (c.sr() & 0x2000) != 0;
  // regs[15] is a7, the stack pointer of the current mode, so the stored usp or ssp is read only
  // for the mode that is not active. In user mode usp equals a7 and ssp comes from its own field.
  lua_pushinteger(L, supervisor ? c.usp : c.regs[15]);
  lua_setfield(L, -2, "usp");
  lua_pushinteger(L, supervisor ? c.regs[15] : c.ssp);
  lua_setfield(L, -2, "ssp");
  return 1;
}

// ---- media and states ----

int drive_at(lua_State* L) {
  int64_t d = integer_at(L, 1, "the drive");
  // Drives count from 0, unlike the joystick ports.
  if (d < 0 || d > 3) throw ScriptError("the floppy drive is 0-3");
  return static_cast<int>(d);
}

int floppy_insert(lua_State* L, ScriptRunner&) {
  int d = drive_at(L);
  std::string path = text_at(L, 2, "the image's file name");
  std::string why;
  if (!insert_image(d, path, &why)) throw ScriptError("cannot insert '" + path + "': " + why);
  return 0;
}

int floppy_eject(lua_State* L, ScriptRunner&) {
  eject_image(drive_at(L));
  return 0;
}

// A save only reads the machine, which stands between two frames here.
int state_save(lua_State* L, ScriptRunner&) {
  std::string path = text_at(L, 1, "the state's file name");
  std::string why;
  if (!save_state(path, why)) throw ScriptError("cannot save the state '" + path + "': " + why);
  return 0;
}

// A load replaces the machine at the end of the loop's pass, where the window's loads
// happen too (with the host's ticks stopped); the script goes on after the loaded
// machine's first frame. Images whose contents differ from the state's are refused.
int state_load(lua_State* L, ScriptRunner& r) {
  std::string path = text_at(L, 1, "the state's file name");
  // The position is taken now, because the callback runs when the script is no longer at this
  // call. For the same reason the callback holds copies of both texts; the runner it holds by
  // reference and must still exist then.
  std::string where = r.where(L);
  StateDiskCheck disks;
  disks.accept = [](const std::string&) { return false; };
  request_state_load(path, disks, [&r, where, path](bool ok, const std::string& message) {
    // The callback runs outside bound, which could not turn an exception from here into a Lua
    // error, so the failure is left with the runner.
    if (!ok) r.fail_later(where + "cannot load the state '" + path + "': " + message);
  });
  r.wait(1);
  return kYield;
}

// ---- installation ----

struct Binding {
  const char* table;  // nullptr: a global function
  const char* name;
  // An instance of bound. The binding is a template argument, so each entry is a plain function
  // pointer of the kind Lua takes.
  lua_CFunction function;
};

// clang-format off
constexpr Binding kBindings[] = {
    {nullptr, "wait", bound<wait_frames>},
    {nullptr, "frame", bound<frame_number>},
    {nullptr, "stop", bound<stop_run>},
    {nullptr, "fail", bound<fail_here>},
    {"keyboard", "hold", bound<key_hold>},
    {"keyboard", "release", bound<key_release>},
    {"keyboard", "release_all", bound<key_release_all>},
    {"keyboard", "_character_down", bound<character_down>},
    {"keyboard", "_character_up", bound<character_up>},
    {"joystick", "hold", bound<joy_hold>},
    {"joystick", "release", bound<joy_release>},
    {"joystick", "release_all", bound<joy_release_all>},
    {"mouse", "move_to", bound<mouse_move_to>},
    {"mouse", "move", bound<mouse_move_by>},
    {"mouse", "position", bound<mouse_position>},
    {"mouse", "hold", bound<mouse_hold>},
    {"mouse", "release", bound<mouse_release>},
    {"screen", "text", bound<screen_text_of>},
    {"screen", "lines", bound<screen_lines_of>},
    {"screen", "line", bound<screen_line_of>},
    {"screen", "shows", bound<screen_shows_text>},
    {"screen", "find", bound<screen_find_text>},
    {"screen", "hash", bound<screen_hash>},
    {"screen", "shot", bound<screen_shot>},
    {"screen", "size", bound<screen_size>},
    {"sound", "capture", bound<sound_capture>},
    {"sound", "stop_capture", bound<sound_stop_capture>},
    {"sound", "level", bound<sound_level>},
    {"memory", "read8", bound<memory_read<1>>},
    {"memory", "read16", bound<memory_read<2>>},
    {"memory", "read32", bound<memory_read<4>>},
    {"memory", "write8", bound<memory_write<1>>},
    {"memory", "write16", bound<memory_write<2>>},
    {"memory", "write32", bound<memory_write<4>>},
    {"cpu", "registers", bound<cpu_registers>},
    {"floppy", "insert", bound<floppy_insert>},
    {"floppy", "eject", bound<floppy_eject>},
    {"state", "save", bound<state_save>},
    {"state", "load", bound<state_load>},
};
// clang-format on

// The functions that only combine the bound ones. Their errors name the script's line:
// fail() looks past this chunk ("=koru") for it.
constexpr const char* kPrelude = R"lua(
function wait_until(condition, timeout, message)
  if type(condition) ~= "function" then fail("wait_until needs a function that says when to go on") end
  if timeout ~= nil and (math.type(timeout) ~= "integer" or timeout < 1) then
    fail("wait_until's timeout is a number of frames, at least 1")
  end
  local deadline = timeout and frame() + timeout
  while not condition() do
    if deadline and frame() >= deadline then
      fail(message or ("wait_until: the condition did not hold within " .. timeout .. " frames"))
    end
    wait(1)
  end
end

function wait_text(text, timeout)
  if type(text) ~= "string" then fail("wait_text needs a text") end
  wait_until(function() return screen.shows(text) end, timeout,
             string.format("wait_text: %q did not appear within %d frames", text, timeout or 0))
end

local function hold_frames(args, what)
  local frames = 2
  if math.type(args[#args]) == "integer" then frames = table.remove(args) end
  if frames < 1 then fail(what .. ": the number of frames to hold must be at least 1") end
  return frames
end

function keyboard.press(...)
  local keys = {...}
  local frames = hold_frames(keys, "keyboard.press")
  keyboard.hold(table.unpack(keys))
  wait(frames)
  for i = #keys, 1, -1 do keyboard.release(keys[i]) end
  wait(1)
end

function keyboard.type(text, frames)
  if type(text) ~= "string" then fail("keyboard.type needs a text") end
  frames = frames or 2
  for i = 1, #text do
    local c = text:byte(i)
    if c == 10 then c = 13 end
    if not keyboard._character_down(c) then
      fail(string.format("keyboard.type: no key types %q on the key map in use", text:sub(i, i)))
    end
    wait(frames)
    keyboard._character_up(c)
    wait(1)
  end
end

function joystick.press(port, ...)
  local lines = {...}
  local frames = hold_frames(lines, "joystick.press")
  joystick.hold(port, table.unpack(lines))
  wait(frames)
  joystick.release(port, table.unpack(lines))
  wait(1)
end

function mouse.click(button, frames)
  frames = frames or 2
  mouse.hold(button)
  wait(frames)
  mouse.release(button)
  wait(1)
end
)lua";

}  // namespace

// The prelude's functions use Lua's string, table and math libraries, so these must be open by the
// time a script calls them.
void open_script_functions(lua_State* L, ScriptRunner& runner) {
  for (const Binding& b : kBindings) {
    if (b.table) {
      // The first binding of a table creates it and later ones find it again. Both ways leave
      // exactly one reference to the table on the stack for the setfield below.
      if (lua_getglobal(L, b.table) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        // setglobal pops one reference, so a second is pushed to stay behind.
        lua_pushvalue(L, -1);
        lua_setglobal(L, b.table);
      }
    }
    lua_pushlightuserdata(L, &runner);
    // The closure takes the runner's address off the stack as its upvalue 1, where runner_of looks
    // for it.
    lua_pushcclosure(L, b.function, 1);
    if (b.table) {
      lua_setfield(L, -2, b.name);
      // Taking the table off leaves the stack as it was before this binding, so the loop does not
      // pile up entries.
      lua_pop(L, 1);
    } else {
      lua_setglobal(L, b.name);
    }
  }
  // Running the chunk only defines functions, so nothing yields inside this pcall. Being Lua code,
  // those functions can be suspended by wait in mid-loop and go on from there, which a C binding
  // could not do without a continuation.
  if (luaL_loadbufferx(L, kPrelude, std::char_traits<char>::length(kPrelude), "=koru", "t") != LUA_OK ||
      lua_pcall(L, 0, 0, 0) != LUA_OK) {
    std::fprintf(stderr, "koru: the script functions written in Lua do not load: %s\n", lua_tostring(L, -1));
    // The error message is removed again and the function returns normally, so the bound functions
    // stay available even without the prelude's.
    lua_pop(L, 1);
  }
}

}  // namespace koru
