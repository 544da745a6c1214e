// The performance meters' host-counter readings and the text they add to the title.

#include "app/perf_meter.h"

#include <cstdio>

#include "machine/machine_state.h"
#include "platform/host.h"

namespace koru {
namespace {
// Measures host time between a start and a stop reading of the host counter and turns the result
// into title text. The table is indexed by MeterId, so its rows must keep the enum's order.
PerfMeter g_meters[kMeterCount] = {{"MPU"}, {"Gen"}, {"BitBlt"}, {"temp"}};
}

PerfMeter& meter(MeterId id) { return g_meters[id]; }

void meter_start(MeterId id) {
  if (!machine.options.perform) return;
  g_meters[id].start = host_clock().performance_counter();
}

void meter_stop(MeterId id) {
  if (!machine.options.perform) return;
  PerfMeter& m = g_meters[id];
  m.stop = host_clock().performance_counter();
  uint64_t freq = host_clock().performance_frequency();
  // Tenths of a millisecond: 16,700 ticks at 1,000,000 per second give 167, shown as 16.7mS.
  m.value = freq ? static_cast<int32_t>((m.stop - m.start) * 10000 / freq) : 0;
  m.history[m.history_count++ & 15] = m.value;
}

const std::string& meter_text(MeterId id) {
  PerfMeter& m = g_meters[id];
  if (machine.options.perform) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1fmS %s", m.value * 0.1, m.name);
    m.text = buf;
  }
  return m.text;
}

}  // namespace koru
