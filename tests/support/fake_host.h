#pragma once
// Test double of the host: a scripted clock and focus, and a record of what the core
// asked for.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/emulated_timers.h"
#include "platform/host.h"

namespace koru::test {

class FakeHost : public HostServices {
 public:
  // Script.
  bool focus = true;
  uint32_t now_ms = 0;
  uint32_t ms_per_pump = 0;        // the clock advances this much at every event pump
  uint64_t stop_after_frames = 0;  // frame_completed() returns false at this count
  uint64_t max_pumps = 100000;     // pump_events() reports quit after this many passes
  LocalTime time{2026, 12, 22, 2, 14, 15, 0};
  KeyboardType keyboard;
  GlyphRasteriser* rasteriser = nullptr;
  JoystickHost* joystick_host = nullptr;
  MidiPort* midi = nullptr;

  // Record.
  uint64_t pumps = 0;
  uint64_t frames = 0;
  std::vector<uint64_t> frames_at_draw;  // value of `frames` at every draw
  std::vector<uint32_t> sleeps;
  std::vector<std::string> titles;
  std::vector<uint32_t> cycle_base_at_title;  // the machine's cycle_base at every title
  std::string info[5];
  std::vector<std::string> messages;  // "caption|text"
  int panel_refreshes = 0;
  std::vector<std::string> notices;  // every notice shown
  int notices_hidden = 0;
  std::vector<int16_t> audio;  // every sound frame, left and right interleaved
  uint32_t audio_rate = 0;
  std::vector<std::vector<uint8_t>> waves;  // every wave image played
  int waves_stopped = 0;

  EmulatedTimers timer_source;

  // A scripted debugger console: the lines to read, and everything written.
  class ScriptConsole : public DebugConsole {
   public:
    std::vector<std::string> input;
    size_t next = 0;
    std::string output;
    // Called while the debugger waits for line n, as the window's events are served then.
    std::function<void(size_t)> while_waiting;
    bool read_line(std::string_view prompt, std::string& line) override {
      output += prompt;
      if (while_waiting) while_waiting(next);
      if (next >= input.size()) return false;
      line = input[next++];
      return true;
    }
    void write(std::string_view text) override { output += text; }
  };
  ScriptConsole console;
  bool has_console = true;
  DebugConsole* debug_console() override { return has_console ? &console : nullptr; }

  bool pump_events() override;
  bool main_window_has_focus() override { return focus; }
  void sleep_ms(uint32_t ms) override { sleeps.push_back(ms); }
  uint32_t millis() override { return now_ms; }
  uint64_t performance_counter() override { return now_ms * 1000ull; }
  uint64_t performance_frequency() override { return 1000000; }
  bool frame_completed() override;
  bool frame_limit_reached() override { return stop_after_frames != 0 && frames >= stop_after_frames; }
  void draw_frame() override { frames_at_draw.push_back(frames); }
  void set_title(std::string_view t) override;
  void set_info_text(int line, std::string_view text) override { info[line] = text; }
  void refresh_panel() override { ++panel_refreshes; }
  void message_box(std::string_view text, std::string_view caption, MessageIcon) override;
  // The missing ROM's offer: the folders named, and the file the user chooses (empty: the
  // plain message, as a host without dialogs shows it).
  std::vector<std::string> offered_folders;
  std::string chosen_file;
  std::string offer_missing_file(std::string_view text, std::string_view caption,
                                 const std::vector<std::string>& folders) override {
    offered_folders = folders;
    if (chosen_file.empty()) return Dialogs::offer_missing_file(text, caption, folders);
    return chosen_file;
  }
  // The write guard: answers taken in order (allow when they run out); every question's
  // kind and text, and every guarded write as "kind:allowed|refused[:silent]".
  std::vector<GuardAnswer> guard_answers;
  std::vector<std::pair<int, std::string>> guard_questions;
  std::vector<std::string> guarded_writes;
  GuardAnswer ask_write_guard(int kind, std::string_view text) override {
    guard_questions.emplace_back(kind, std::string(text));
    std::size_t n = guard_questions.size() - 1;
    return n < guard_answers.size() ? guard_answers[n] : GuardAnswer::kAllow;
  }
  void guarded_write(int kind, std::string_view, bool allowed, bool asked) override {
    guarded_writes.push_back(std::to_string(kind) + (allowed ? ":allowed" : ":refused") + (asked ? "" : ":silent"));
  }
  TimerSource& timers() override { return timer_source; }
  LocalTime local_time() override { return time; }
  KeyboardType keyboard_type() override { return keyboard; }
  GlyphRasteriser* glyph_rasteriser() override { return rasteriser; }
  void show_notice(std::string_view text) override { notices.emplace_back(text); }
  void hide_notice() override { ++notices_hidden; }
  JoystickHost* joysticks() override { return joystick_host; }
  MidiPort* midi_port() override { return midi; }
  bool play_wave(const uint8_t* image, size_t bytes) override {
    waves.emplace_back(image, image + bytes);
    return true;
  }
  void stop_wave() override { ++waves_stopped; }
  void audio_frames(const int16_t* f, size_t count, uint32_t rate) override {
    audio.insert(audio.end(), f, f + 2 * count);
    audio_rate = rate;
  }
};

// Runs a script between frames, as host input arrives between frame slices.
class ScriptedHost : public FakeHost {
 public:
  std::function<void(uint64_t frame)> script;
  bool frame_completed() override {
    bool go_on = FakeHost::frame_completed();
    if (script) script(frames);
    return go_on;
  }
};

}  // namespace koru::test
