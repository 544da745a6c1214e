#pragma once
// What watches a run from above the loop (a script, the wait for a text, `koru run`): the
// front end calls it after every completed frame and hands it the sound the machine made,
// on the emulation thread between frame slices.

#include <cstddef>
#include <cstdint>

namespace koru {

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // After every completed frame; false ends the run after this frame.
  virtual bool frame_completed() = 0;
  // The sound output as the host receives it: `count` interleaved stereo frames at `rate`.
  virtual void audio_frames(const int16_t* /*frames*/, size_t /*count*/, uint32_t /*rate*/) {}
};

}  // namespace koru
