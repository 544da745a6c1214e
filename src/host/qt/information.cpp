// The lines of the "information" command: the start-up log, host memory, the floppy
// controller's statistics, the settings.

#include "host/qt/information.h"

#include <cstdio>
#include <cstring>

#include "base/startup_log.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

// Gathers the text of the information list: the start-up log comes first, then one formatted line
// for each figure read from the host and the machine at the time of the call. Host memory passes
// through this struct, whose zeros stand when nothing could be read.
struct HostMemory {
  long load_percent = 0;
  long total_mb = 0;
  long available_mb = 0;
};

// The host's memory as /proc/meminfo gives it.
HostMemory host_memory() {
  HostMemory m;
  std::FILE* f = std::fopen("/proc/meminfo", "r");
  if (!f) return m;
  char line[128];
  long total_kb = 0, available_kb = 0;
  while (std::fgets(line, sizeof line, f)) {
    long v = 0;
    // Each line is tried against both patterns; one that does not match leaves the totals as they
    // were.
    if (std::sscanf(line, "MemTotal: %ld kB", &v) == 1) total_kb = v;
    if (std::sscanf(line, "MemAvailable: %ld kB", &v) == 1) available_kb = v;
  }
  std::fclose(f);
  m.total_mb = total_kb / 1024;
  m.available_mb = available_kb / 1024;
  // The share in use, rounded down: 16000000 kB in all with 4000000 available gives 75. The test
  // avoids dividing by zero when no total was found.
  if (total_kb > 0) m.load_percent = (total_kb - available_kb) * 100 / total_kb;
  return m;
}

}  // namespace

std::vector<std::string> information_lines() {
  // This vector is the function's own, so the lines added below do not reach the log.
  std::vector<std::string> lines = startup_log();
  lines.emplace_back("--- config ---");
  char text[640];
  HostMemory mem = host_memory();
  std::snprintf(text, sizeof text, "memory:free (%ld%%) physical (%ldMB) available (%ldMB)", mem.load_percent,
                mem.total_mb, mem.available_mb);
  lines.emplace_back(text);
  std::snprintf(text, sizeof text, "FDC access:%x count:%d", machine.fdc.last_address, machine.fdc.access_count);
  lines.emplace_back(text);
  const Options& o = machine.options;
  // clang-format off
  const struct { const char* name; int32_t value; } values[] = {
      {"SPEED", o.speed}, {"CRT", o.crt}, {"FRAME", o.frame}, {"MINCLOCK", o.minclock},
      {"MAXCLOCK", o.maxclock}, {"AUTOSIZE", o.autosize}, {"SEL15BPP", o.sel15bpp}, {"BPPREG", o.bppreg},
      {"DDRAW", o.ddraw}, {"JOY0", o.joy0}, {"JOY1", o.joy1}, {"JOYOUT", o.joyout}, {"FPU", o.fpu},
      {"BACKG", o.backg}, {"EJECT", o.eject}, {"MOUSE", o.mouse}, {"KEY", o.key}, {"IME", o.ime},
  };
  // clang-format on
  for (const auto& v : values) {
    // The buffer can be used again for each setting because emplace_back builds a separate string
    // from it.
    std::snprintf(text, sizeof text, "%s:%d", v.name, v.value);
    lines.emplace_back(text);
  }
  // The font settings are text, so they stay out of the integer table above.
  lines.push_back(std::string("FONT:") + o.font.c_str());
  lines.push_back(std::string("WINFONT:") + o.winfont.c_str());
  return lines;
}

}  // namespace koru
