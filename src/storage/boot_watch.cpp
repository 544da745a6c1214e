// The boot watch: the prompt seen through the IOCS character output, then the keyboard
// polls.

#include "storage/boot_watch.h"

#include "cpu/em_trap.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

constexpr uint32_t kKeyInput = 0x00;
constexpr uint32_t kKeySense = 0x01;
constexpr uint32_t kPutChar = 0x20;
constexpr uint32_t kPrint = 0x21;
constexpr uint32_t kLongestString = 1024;
// A batch file's commands are echoed after the prompt too, and the shell looks at the
// keyboard (for a break) between them; waiting for a command line polls it without end.
constexpr uint32_t kWaitingPolls = 200;

uint8_t g_last_char;
uint32_t g_polls;
bool g_seen;

void observe(uint32_t f) {
  const CpuState& c = machine.cpu;
  if (f == kPutChar) {
    g_last_char = static_cast<uint8_t>(c.regs[1]);
    g_polls = 0;
  } else if (f == kPrint) {
    g_polls = 0;
    uint32_t a = c.regs[9] & 0xFFFFFF;
    for (uint32_t n = 0; n < kLongestString && machine.ram[a] != 0; ++n, a = (a + 1) & 0xFFFFFF) {
      g_last_char = machine.ram[a];
    }
  } else if ((f == kKeySense || f == kKeyInput) && g_last_char == '>') {
    if (++g_polls >= kWaitingPolls) g_seen = true;
  }
}

}  // namespace

void start_boot_watch() {
  g_last_char = 0;
  g_polls = 0;
  g_seen = false;
  set_iocs_observer(observe);
}

void stop_boot_watch() { set_iocs_observer(nullptr); }

bool boot_prompt_seen() { return g_seen; }

}  // namespace koru
