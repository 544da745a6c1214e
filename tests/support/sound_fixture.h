#pragma once
// A machine with the built-in sound library running, emulated time that the test moves
// on (serving the event slots that fall due), and the sound output the host received.

#include <vector>

#include "machine/io_clock.h"
#include "sound/io_fm.h"
#include "sound/x68sound.h"
#include "support/io_fixture.h"

namespace koru::test {

class SoundTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    select_fm_backend(4);
  }
  void TearDown() override {
    select_fm_backend(0);
    IoTest::TearDown();
  }

  static void opm(uint32_t r, uint32_t v) {
    bus_write8(0xE90001, r);
    bus_write8(0xE90003, v);
  }

  // Lets `cycles` CPU cycles pass, serving every slot that expires on the way.
  static void run_cycles(uint64_t cycles) {
    EventQueue& q = machine.queue;
    while (cycles > 0) {
      uint64_t step = std::min<uint64_t>(cycles, q.run_budget);
      q.cycles_executed = static_cast<uint32_t>(step);
      cycles -= step;
      if (step == q.run_budget) expire();  // as the CPU does: the action re-arms its slot
      schedule(-1, 0);
    }
    x68sound_sync();
  }
  // Cycles of one synthesis sample (62.5 kHz) at the default frame length.
  static double cycles_per_sample() { return machine.queue.cycle_base / 1136.0; }
  static void run_seconds(double s) { run_cycles(static_cast<uint64_t>(s * 62500 * cycles_per_sample())); }

  // One side of the output received so far (0 left, 1 right).
  std::vector<double> output(int side) const {
    std::vector<double> v(host.audio.size() / 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = host.audio[2 * i + side];
    return v;
  }
};

}  // namespace koru::test
