// The tests' HostServices: records what the machine asks of the host and answers as a test
// sets it up.

#include "support/fake_host.h"

#include "machine/machine_state.h"

namespace koru::test {

bool FakeHost::pump_events() {
  ++pumps;
  now_ms += ms_per_pump;
  return pumps <= max_pumps;
}

bool FakeHost::frame_completed() {
  ++frames;
  return stop_after_frames == 0 || frames < stop_after_frames;
}

void FakeHost::set_title(std::string_view t) {
  titles.emplace_back(t);
  cycle_base_at_title.push_back(machine.queue.cycle_base);
}

void FakeHost::message_box(std::string_view text, std::string_view caption, MessageIcon) {
  messages.push_back(std::string(caption) + "|" + std::string(text));
}

}  // namespace koru::test
