// The headless host's services: signals that stop the run, messages on stderr, emulated-
// time clocks, periodic screenshots, the write guard's default answers.

#include "host/headless/headless_host.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/koru_dlg.h"
#include "guard/virus_warn.h"
#include "host/screenshot.h"
#include "host/stop_signals.h"
#include "machine/machine_state.h"
#include "video/video_output.h"

namespace koru {

void HeadlessHost::catch_interrupts() {
  catch_stop_signal(SIGINT, true);
  catch_stop_signal(SIGTERM, false);
  catch_stop_signal(SIGHUP, false);
  // Output into a closed pipe ("koru ... | head") fails instead of ending the program
  // before its shutdown saves.
  std::signal(SIGPIPE, SIG_IGN);
}

bool HeadlessHost::terminating() { return g_terminating != 0; }

bool HeadlessHost::pump_events() {
  if (loop_started_ == 0) loop_started_ = performance_counter();
  if (g_interrupted || g_terminating) {
    g_interrupted = 0;
    main_dialog().stop_request = 1;
  }
  return true;
}

// A run starts: a Ctrl-C typed at the debugger's prompt is not meant for it.
void HeadlessHost::raise_main_window() { g_interrupted = 0; }

void HeadlessHost::enable_console() {
  console_ = std::make_unique<TerminalConsole>(nullptr);
  // The program is asked to end: the debugger takes that as the end of its input.
  console_->set_end_check([] { return g_terminating != 0; });
}

uint32_t HeadlessHost::millis() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t HeadlessHost::performance_counter() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

bool HeadlessHost::frame_limit_reached() { return frame_limit_ != 0 && frames_completed_ >= frame_limit_; }

bool HeadlessHost::frame_completed() {
  ++frames_completed_;
  take_periodic_screenshot();
  bool go_on = true;
  for (RunObserver* o : observers_) go_on = o->frame_completed() && go_on;
  if (!go_on) return false;
  if (stop_when_ && stop_when_()) return false;
  return frame_limit_ == 0 || frames_completed_ < frame_limit_;
}

bool HeadlessHost::capture_audio(const std::string& path, std::string* why) {
  errno = 0;
  if (wav_.open(path, 44100)) return true;
  if (why) *why = errno ? std::strerror(errno) : "the header cannot be written";
  return false;
}

void HeadlessHost::audio_frames(const int16_t* frames, size_t count, uint32_t rate) {
  wav_.append(frames, count, rate);
  for (RunObserver* o : observers_) o->audio_frames(frames, count, rate);
}

void HeadlessHost::draw_frame() {
  ++frames_drawn_;
  draw_frame_composition();
}

// Every K-th frame is composed and saved as it completes, whatever the drawing interval.
void HeadlessHost::take_periodic_screenshot() {
  if (shot_every_ == 0 || frames_completed_ % shot_every_ != 0 || !shot_error_.empty()) return;
  draw_frame_composition();
  std::string name = screenshot_name(shot_pattern_, frames_completed_);
  std::string why;
  if (!write_screenshot(video_output(), name, why)) {
    shot_error_ = "cannot write screenshot '" + name + "': " + why;
    main_dialog().stop_request = 1;
  }
}

void HeadlessHost::message_box(std::string_view text, std::string_view caption, MessageIcon) {
  // A message given again and again (a machine that halts at every reset) is printed
  // once, with the count of its repeats when another message comes or the run ends.
  std::string message(1, '[');
  message.append(caption).append("] ").append(text);
  if (message == last_message_) {
    ++repeats_;
    return;
  }
  flush_messages();
  last_message_ = message;
  std::fprintf(stderr, "%s\n", message.c_str());
}

GuardAnswer HeadlessHost::ask_write_guard(int, std::string_view text) {
  std::string_view answer = guard_answer_ == GuardAnswer::kRefuse ? kGuardRefuseLabel : kGuardAllowLabel;
  std::fprintf(stderr, "[%.*s] %.*s\n%.*s\n-> %.*s%s\n", static_cast<int>(kGuardCaption.size()), kGuardCaption.data(),
               static_cast<int>(text.size()), text.data(), static_cast<int>(kGuardQuestion.size()),
               kGuardQuestion.data(), static_cast<int>(answer.size()), answer.data(),
               guard_answer_ == GuardAnswer::kAllowAndSilence ? " (警告の必要は無い)" : "");
  return guard_answer_;
}

void HeadlessHost::guarded_write(int kind, std::string_view, bool allowed, bool asked) {
  static const char* const kWhat[] = {"floppy drive 0 boot sector", "floppy drive 1 boot sector",
                                      "floppy drive 2 boot sector", "floppy drive 3 boot sector",
                                      "hard disk boot records",     "SRAM boot setting"};
  const char* what = kind >= 0 && kind <= 5 ? kWhat[kind] : "boot area";
  std::fprintf(stderr, "koru: guarded write to the %s: %s%s\n", what, allowed ? "allowed" : "refused",
               asked ? "" : " without asking");
}

void HeadlessHost::flush_messages() {
  if (repeats_ > 0) {
    std::fprintf(stderr, "(the message above was given %llu more times)\n", static_cast<unsigned long long>(repeats_));
  }
  repeats_ = 0;
  last_message_.clear();
}

HeadlessHost::~HeadlessHost() { flush_messages(); }

LocalTime HeadlessHost::local_time() {
  std::time_t at;
  bool local = true;
  if (fixed_clock_) {
    // The machine's own seconds since its start, at 55.46 frames a second.
    at = clock_start_ + static_cast<std::time_t>(frames_completed_ * 100 / 5546);
    local = clock_local_;
  } else {
    uint64_t cycles = machine.queue.cycles_lifetime + executed_cycles(machine.queue);
    at = static_cast<std::time_t>(clock_origin_ + static_cast<int64_t>(cycles / 10000000));
  }
  std::tm tm{};
  if (local) {
    localtime_r(&at, &tm);
  } else {
    gmtime_r(&at, &tm);
  }
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

GlyphRasteriser* HeadlessHost::glyph_rasteriser() {
  if (!glyphs_) glyphs_ = std::make_unique<FreeTypeGlyphs>();
  return glyphs_.get();
}

MidiPort* HeadlessHost::midi_port() {
  if (!midi_) midi_ = std::make_unique<HostMidi>([] { return machine.options.midiport.str(); });
  return midi_.get();
}

void HeadlessHost::show_notice(std::string_view text) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace koru
