#pragma once
// Performance meters: host time spent on the CPU slice ("MPU"), frame composition
// ("Gen"), the screen copy ("BitBlt") and text-plane work ("temp"). They only read the
// host counter while PERFORM is on.

#include <cstdint>
#include <string>

namespace koru {

struct PerfMeter {
  const char* name;
  int32_t value;  // last value in tenths of a millisecond
  int32_t history[16];
  uint32_t history_count;
  uint64_t start;
  uint64_t stop;
  std::string text;
};

enum MeterId { kMeterMpu, kMeterGen, kMeterBitBlt, kMeterTemp, kMeterCount };

PerfMeter& meter(MeterId id);
void meter_start(MeterId id);
void meter_stop(MeterId id);
const std::string& meter_text(MeterId id);

}  // namespace koru
