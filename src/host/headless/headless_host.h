#pragma once
// The host of `koru --headless`: no window, emulated-time timers, messages on stderr.

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "host/emulated_timers.h"
#include "host/freetype_glyphs.h"
#include "host/midi/host_midi.h"
#include "host/terminal_console.h"
#include "host/wav_file.h"
#include "platform/host.h"
#include "platform/run_observer.h"

namespace koru {

class HeadlessHost : public HostServices {
 public:
  ~HeadlessHost() override;

  // Stops the loop after this many completed frames (0 = never).
  void set_frame_limit(uint64_t frames) { frame_limit_ = frames; }
  uint64_t frames_completed() const { return frames_completed_; }
  // The run also ends after the first completed frame at which `done` returns true.
  void stop_when(bool (*done)()) { stop_when_ = done; }
  // Watches the run from here on (a script, `koru run`): called after every frame, and
  // with the sound; the run ends after the first frame that one of them ends.
  void add_observer(RunObserver* observer) { observers_.push_back(observer); }
  // From here on the machine's clock runs with the machine's frames, not with the host's
  // time, so that what a run does does not depend on the host's speed: it reads
  // 2001-01-01 00:00:00 at the machine's start (a script's runs, repeated exactly), or,
  // with `from_now`, the host's local time when this is called (`koru run`).
  void fix_clock(bool from_now = false) {
    fixed_clock_ = true;
    clock_local_ = from_now;
    clock_start_ = from_now ? std::time(nullptr) : kFixedClockStart;
  }
  static constexpr std::time_t kFixedClockStart = 978307200;  // 2001-01-01 00:00:00 UTC
  // Host nanoseconds (performance_counter) at the first event pump: the loop's start,
  // after the machine's start-up.
  uint64_t loop_started() const { return loop_started_; }
  uint64_t frames_drawn() const { return frames_drawn_; }
  const std::string& title() const { return title_; }
  // Saves the screen whenever another `every` frames have completed, under `pattern`
  // with "%d" standing for the frame number. A picture that cannot be written stops the
  // run; screenshot_error() then says which and why.
  void set_screenshot_every(const std::string& pattern, uint64_t every) {
    shot_pattern_ = pattern;
    shot_every_ = every;
  }
  const std::string& screenshot_error() const { return shot_error_; }

  // Ctrl-C from here on stops the run as the main window's stop does: the debugger gets
  // its prompt back, a plain run shuts the machine down and saves as usual. SIGTERM and
  // SIGHUP stop the run as well and end the debugger as its input's end does, so the
  // program always shuts down with the usual saves. A second signal before the first is
  // served ends the program at once.
  void catch_interrupts();
  // True once SIGTERM or SIGHUP came.
  static bool terminating();
  // Prints the count of a repeated message still pending.
  void flush_messages();

  // Writes the sound output to a WAVE file from here on; false when it cannot be created,
  // with the system's reason in `why`.
  bool capture_audio(const std::string& path, std::string* why = nullptr);
  bool finish_audio_capture() { return wav_.close(); }
  void audio_frames(const int16_t* frames, size_t count, uint32_t rate) override;

  bool pump_events() override;
  bool main_window_has_focus() override { return true; }
  void sleep_ms(uint32_t) override {}  // runs as fast as the host allows
  uint32_t millis() override;
  uint64_t performance_counter() override;
  uint64_t performance_frequency() override { return 1000000000; }
  bool frame_completed() override;
  bool frame_limit_reached() override;
  void draw_frame() override;
  void set_title(std::string_view title) override { title_ = title; }
  void set_info_text(int, std::string_view) override {}
  void message_box(std::string_view text, std::string_view caption, MessageIcon icon) override;
  // The write guard's question goes to stderr and is answered by the setting (--guard):
  // allow, the dialog's default button, unless told otherwise.
  void set_guard_answer(GuardAnswer answer) { guard_answer_ = answer; }
  GuardAnswer ask_write_guard(int kind, std::string_view text) override;
  void guarded_write(int kind, std::string_view text, bool allowed, bool asked) override;
  TimerSource& timers() override { return timers_; }
  // The host's time at the start, then emulated time at the nominal 10 MHz: the clock a
  // run sees does not depend on how fast the host runs it.
  LocalTime local_time() override;
  bool clock_origin(int64_t& seconds) override {
    seconds = clock_origin_;
    return !fixed_clock_;  // a clock fixed to the frames of this run is not carried over
  }
  void set_clock_origin(int64_t seconds) override { clock_origin_ = seconds; }
  DebugConsole* debug_console() override { return console_.get(); }
  void raise_main_window() override;
  // Gives the program the terminal as its debugger console.
  void enable_console();
  GlyphRasteriser* glyph_rasteriser() override;
  void show_notice(std::string_view text) override;
  // The MIDI board's output: the MIDIPORT sequencer port, or the built-in synthesiser.
  MidiPort* midi_port() override;

 private:
  void take_periodic_screenshot();
  std::unique_ptr<TerminalConsole> console_;
  EmulatedTimers timers_;
  int64_t clock_origin_ = static_cast<int64_t>(std::time(nullptr));
  WavFile wav_;
  uint64_t frame_limit_ = 0;
  bool (*stop_when_)() = nullptr;
  std::vector<RunObserver*> observers_;
  bool fixed_clock_ = false;
  bool clock_local_ = false;
  std::time_t clock_start_ = kFixedClockStart;
  uint64_t loop_started_ = 0;
  GuardAnswer guard_answer_ = GuardAnswer::kAllow;
  uint64_t frames_completed_ = 0;
  uint64_t frames_drawn_ = 0;
  std::string title_;
  std::string shot_pattern_;
  uint64_t shot_every_ = 0;
  std::string shot_error_;
  std::unique_ptr<FreeTypeGlyphs> glyphs_;  // made when first asked for
  std::unique_ptr<HostMidi> midi_;
  std::string last_message_;  // the last message printed
  uint64_t repeats_ = 0;      // how often it came again since
};

}  // namespace koru
