#pragma once
// What the emulator core asks of the platform it runs on. The desktop front end, the
// headless runner and the tests each implement it once; the core never includes a GUI,
// audio or console header.

#include <cstdint>
#include <string>
#include <string_view>

namespace koru {

// The two periodic ticks that measure and pace the emulated clock.
class TimerSource {
 public:
  using Tick = void (*)();
  virtual ~TimerSource() = default;
  // Smallest and largest periods in milliseconds; false when the host has no timers.
  virtual bool capabilities(uint32_t& min_ms, uint32_t& max_ms) = 0;
  // Starts a periodic tick; returns its id (> 0), or 0 when it cannot be started.
  virtual int32_t start_periodic(uint32_t period_ms, Tick tick) = 0;
  virtual void stop(int32_t id) = 0;
  // Called by the loop after every frame slice; a source that derives its ticks from
  // emulated time delivers the ticks that are due here.
  virtual void poll() {}
};

enum class MessageIcon { kInformation, kWarning, kError, kQuestion };

// The text console of the built-in debugger: the terminal the program runs in, or the
// lines of a script piped into it.
class DebugConsole {
 public:
  virtual ~DebugConsole() = default;
  // Shows `prompt` and reads one line (without its line end); false at the end of input.
  // While it waits, the host keeps its windows alive.
  virtual bool read_line(std::string_view prompt, std::string& line) = 0;
  virtual void write(std::string_view text) = 0;
};

struct LocalTime {
  int year;    // e.g. 2026
  int month;   // 1-12
  int day;     // 1-31
  int weekday; // 0 = Sunday
  int hour;
  int minute;
  int second;
};

class HostServices {
 public:
  virtual ~HostServices() = default;

  // Handles the host's pending events (window, menus, input). A host that turns one user
  // action into several emulated ones (a double click into two clicks) delivers at most
  // one of them per call, so the machine runs a frame between them. Returns false when
  // the program is to quit.
  virtual bool pump_events() = 0;
  // True while the main window owns the keyboard focus.
  virtual bool main_window_has_focus() = 0;
  virtual void sleep_ms(uint32_t ms) = 0;
  // Host milliseconds, for the title refresh.
  virtual uint32_t millis() = 0;
  // High-resolution counter for the performance meters: ticks and ticks per second.
  virtual uint64_t performance_counter() = 0;
  virtual uint64_t performance_frequency() = 0;

  // Called after every completed frame; returning false ends the loop after this pass
  // (how the headless runner stops after N frames).
  virtual bool frame_completed() { return true; }

  // Display.
  virtual void prepare_surface() {}
  virtual void draw_frame() = 0;
  virtual void set_title(std::string_view title) = 0;
  // The information window's five lines (0-4).
  virtual void set_info_text(int line, std::string_view text) = 0;
  virtual void refresh_panel() {}

  virtual void message_box(std::string_view text, std::string_view caption, MessageIcon icon) = 0;

  virtual TimerSource& timers() = 0;
  // The debugger's console, or nullptr when the program has none (started without a
  // terminal): then the machine starts without the debugger.
  virtual DebugConsole* debug_console() { return nullptr; }
  // The debugger's "g", "n" and "u" bring the main window to the front while the machine
  // runs, and give the focus back to the console afterwards.
  virtual void raise_main_window() {}
  virtual void focus_console() {}
  virtual LocalTime local_time() = 0;
  virtual bool japanese_keyboard() { return false; }
};

// The host the core talks to; installed by the front end (or a test) before use.
void set_host(HostServices* host);
HostServices& host();

}  // namespace koru
