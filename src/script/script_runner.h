#pragma once
// A Lua 5.4 script that drives the machine (koru --script FILE.lua): it runs beside the
// machine as a coroutine that the front end resumes between frames, after every completed
// frame, so that the same script and the same inputs give the same run frame for frame.
// Its functions (docs/SCRIPTING.md) press keys, hold joystick lines, move the mouse,
// read the screen's text, hash and save the picture, capture and measure the sound, read
// and write memory, change floppies and end the run.

#include <cstdint>
#include <deque>
#include <string>

#include "host/wav_file.h"
#include "platform/run_observer.h"

struct lua_State;

namespace koru {

// Exit status of a run whose script failed (an error, a wait that timed out).
inline constexpr int kScriptFailedStatus = 4;

class ScriptRunner : public RunObserver {
 public:
  // `end_with_script`: the run ends when the script returns (the headless runner); in
  // the window the machine runs on.
  explicit ScriptRunner(bool end_with_script);
  ~ScriptRunner() override;
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // Compiles the script; false with the message ("FILE:LINE: ...") in error().
  bool load(const std::string& path);

  // The script's first part runs after the first frame, and each wait ends after the
  // frames it asked for.
  bool frame_completed() override;
  void audio_frames(const int16_t* frames, size_t count, uint32_t rate) override;

  enum class Outcome { kRunning, kFinished, kStopped, kFailed };
  Outcome outcome() const { return outcome_; }
  // What the run's exit status should be: the script's stop(status), 0 once it returned,
  // kScriptFailedStatus after an error.
  int exit_status() const { return status_; }
  const std::string& error() const { return error_; }
  // A sound capture still open at the end is closed here; false when writing it failed.
  bool finish();

  // ---- for the script's functions (script_functions.cpp) ----
  struct Level {
    double sum_squares = 0;
    int32_t peak = 0;
    uint64_t samples = 0;
  };
  uint64_t frames() const { return frames_; }
  void wait(uint64_t frames) { wait_ = frames; }
  // Fails the script before it goes on, for what ends after its function returned (a
  // state load, carried out at the end of the loop's pass).
  void fail_later(const std::string& message) { pending_error_ = message; }
  void stop(int status) {
    stop_requested_ = true;
    status_ = status;
  }
  WavFile& capture() { return capture_; }
  // The sound of the last `frames` frames.
  Level level(uint32_t frames) const;
  // The script's innermost line as "FILE:LINE: " (for messages of its functions).
  std::string where(lua_State* L) const;

  struct Held {
    bool keys[128] = {};  // by key code
    uint32_t joystick_lines[2] = {0, 0};
    uint32_t joystick_sources[2] = {0, 0};
  };
  Held& held() { return held_; }

 private:
  void resume();
  void fail(const std::string& message);

  bool end_with_script_;
  std::string pending_error_;
  lua_State* lua_ = nullptr;
  lua_State* thread_ = nullptr;
  std::string path_;
  uint64_t frames_ = 0;
  uint64_t wait_ = 0;
  bool started_ = false;
  bool stop_requested_ = false;
  Outcome outcome_ = Outcome::kRunning;
  int status_ = 0;
  std::string error_;
  WavFile capture_;
  Level current_;
  std::deque<Level> levels_;  // the last frames' sound, newest last
  Held held_;
};

// Installs the script's functions into a Lua state (the tables keyboard, joystick, mouse,
// screen, sound, memory, cpu, floppy, state and the functions wait, frame, stop...).
void open_script_functions(lua_State* L, ScriptRunner& runner);

}  // namespace koru
