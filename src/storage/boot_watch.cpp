// The boot watch: the prompt found on the text screen at the console's cursor while the
// keyboard is polled.

#include "storage/boot_watch.h"

#include "cpu/em_trap.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

constexpr uint32_t kKeyInput = 0x00;
constexpr uint32_t kKeySense = 0x01;
// The IOCS work area's console cursor: column and row, words.
constexpr uint32_t kCursorColumn = 0x974;
constexpr uint32_t kCursorRow = 0x976;
constexpr uint32_t kTextVram = 0xE00000;
constexpr uint32_t kTextPlane = 0x20000;
constexpr uint32_t kTextLineBytes = 128;
constexpr uint32_t kCgRom8x16 = 0xF3A800;
// A batch file's commands are echoed after a prompt too, and the shell looks at the
// keyboard (for a break) between them; waiting for a command line polls without end.
constexpr uint32_t kWaitingPolls = 200;

uint32_t word_at(uint32_t a) { return static_cast<uint32_t>(machine.ram[a] << 8 | machine.ram[a + 1]); }

bool prompt_at_cursor() {
  int column = static_cast<int>(word_at(kCursorColumn)), row = static_cast<int>(word_at(kCursorRow));
  if (column < 2 || !text_cell_shows(column - 1, row, '>')) return false;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    if (text_cell_shows(column - 2, row, drive)) return true;
  }
  return false;
}

void observe(uint32_t f) {
  BootWatch& w = machine.boot_watch;
  if (w.seen || (f != kKeySense && f != kKeyInput)) return;
  // Looked at now and then: the shell polls thousands of times a frame.
  if (++w.polls % kWaitingPolls == 0 && prompt_at_cursor()) w.seen = 1;
}

}  // namespace

bool text_cell_shows(int column, int row, char ch) {
  if (column < 0 || column >= 128 || row < 0 || row >= 64) return false;
  const uint8_t* glyph = machine.ram + kCgRom8x16 + static_cast<uint8_t>(ch) * 16;
  for (uint32_t plane = 0; plane < 2; ++plane) {
    bool same = true;
    for (uint32_t line = 0; same && line < 16; ++line) {
      uint32_t a = kTextVram + plane * kTextPlane + (static_cast<uint32_t>(row) * 16 + line) * kTextLineBytes +
                   static_cast<uint32_t>(column);
      same = machine.ram[a] == glyph[line];
    }
    if (same) return true;
  }
  return false;
}

void start_boot_watch() {
  machine.boot_watch = BootWatch{};
  set_iocs_observer(observe);
}

void stop_boot_watch() { set_iocs_observer(nullptr); }

bool boot_prompt_seen() { return machine.boot_watch.seen != 0; }

}  // namespace koru
