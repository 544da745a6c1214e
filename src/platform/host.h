#pragma once
// What the emulator core asks of the platform it runs on. The desktop front end, the
// headless runner and the tests each implement it once; the core never includes a GUI,
// audio or console header.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_host.h"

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
  // A source on emulated time: the cycle (of the machine's lifetime count) at which tick
  // `id` is next due, so that a saved state resumes every tick at its own cycle. A
  // source on the host's clock has no such cycle and returns false.
  virtual bool next_due_cycle(int32_t /*id*/, uint64_t& /*cycle*/) { return false; }
  virtual void set_next_due_cycle(int32_t /*id*/, uint64_t /*cycle*/) {}
};

enum class MessageIcon { kInformation, kWarning, kError, kQuestion };

// The answers to the boot-area write guard's question: allow ("許可する", the default
// button, also when the question is closed otherwise), allow with the check box ticked
// (no more questions until the program ends), or refuse ("許可しない").
enum class GuardAnswer { kAllow, kAllowAndSilence, kRefuse };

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
  int year;     // e.g. 2026
  int month;    // 1-12
  int day;      // 1-31
  int weekday;  // 0 = Sunday
  int hour;
  int minute;
  int second;
};

// The host keyboard as Windows reports it: type 7 with a subtype above 1 is a Japanese
// keyboard; the defaults describe a 101/102-key keyboard with twelve function keys.
struct KeyboardType {
  int32_t type = 4;
  int32_t subtype = 0;
  int32_t function_keys = 12;
};

// Draws single glyphs of a host font as 1-bit bitmaps (used to build a CG ROM image when
// the user has none).
class GlyphRasteriser {
 public:
  virtual ~GlyphRasteriser() = default;
  // Selects the face (matched as closely as the host can) at an em size of pixel_width x
  // pixel_height pixels (pixel_width 0: the same as the height) for the render calls that
  // follow. False when the host has no usable font.
  virtual bool open(std::string_view face, int pixel_width, int pixel_height) = 0;
  // Draws one character into a cell of cell_w x cell_h pixels: rows top to bottom,
  // bytes_per_row bytes each, left pixel in the most significant bit; bits beyond cell_w
  // stay 0. code is a single byte (0-255) for a half-width character, else a two-byte
  // Shift JIS code (lead byte in bits 8-15). A character the font lacks leaves the cell
  // blank; false only when nothing could be drawn at all.
  virtual bool render(uint32_t code, int cell_w, int cell_h, uint8_t* rows, int bytes_per_row) = 0;
};

// The picture: the frame buffer shown in the window, the title, the information window
// and the status panel.
class PictureOutput {
 public:
  virtual ~PictureOutput() = default;
  virtual void prepare_surface() {}
  virtual void draw_frame() = 0;
  virtual void set_title(std::string_view title) = 0;
  // The information window's five lines (0-4).
  virtual void set_info_text(int line, std::string_view text) = 0;
  virtual void refresh_panel() {}
};

// The sound the machine makes.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // `count` interleaved 16-bit stereo frames (left, right) at `rate` Hz, as the machine
  // produced them in emulated time.
  virtual void audio_frames(const int16_t* /*frames*/, size_t /*count*/, uint32_t /*rate*/) {}
  // The ADPCM's wave output without the sound library: plays an in-memory 8-bit mono RIFF
  // WAVE image asynchronously (false when the host cannot), and stops it.
  virtual bool play_wave(const uint8_t* /*image*/, size_t /*bytes*/) { return false; }
  virtual void stop_wave() {}
};

// What the machine tells the user or asks them.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  virtual void message_box(std::string_view text, std::string_view caption, MessageIcon icon) = 0;
  // The write guard's modal question before a boot sector (kind 0-3 a floppy drive, 4 a
  // hard disk) or the SRAM boot setting (5) is rewritten; `text` says which. The machine
  // waits for the answer.
  virtual GuardAnswer ask_write_guard(int, std::string_view) { return GuardAnswer::kAllow; }
  // Every guarded write, asked about or let through silently, with its outcome.
  virtual void guarded_write(int, std::string_view, bool, bool) {}
  // A ROM image was found in none of `folders`: the message (text and caption), and the
  // offer to choose the file. Returns the chosen file's path, empty when the user did not
  // choose one (a host without a dialog only shows the message).
  virtual std::string offer_missing_file(std::string_view text, std::string_view caption,
                                         const std::vector<std::string>& folders) {
    std::string shown(text);
    shown += "(searched:";
    for (const std::string& f : folders) shown += " " + f;
    shown += ")\n";
    message_box(shown, caption, MessageIcon::kInformation);
    return {};
  }
  // A notice without buttons shown while a slow preparation runs, and its removal.
  virtual void show_notice(std::string_view) {}
  virtual void hide_notice() {}
};

// The debugger's console and the window it hands the machine to.
class ConsoleHost {
 public:
  virtual ~ConsoleHost() = default;
  // The debugger's console, or nullptr when the program has none (started without a
  // terminal): then the machine starts without the debugger.
  virtual DebugConsole* debug_console() { return nullptr; }
  // The debugger's "g", "n" and "u" bring the main window to the front while the machine
  // runs, and give the focus back to the console afterwards.
  virtual void raise_main_window() {}
  virtual void focus_console() {}
};

// The host's devices behind the machine's: joysticks, the MIDI output, the keyboard's
// kind and the font the CG ROM is built from.
class HostDevices {
 public:
  virtual ~HostDevices() = default;
  virtual KeyboardType keyboard_type() { return {}; }
  virtual bool japanese_keyboard() {
    KeyboardType k = keyboard_type();
    return k.type == 7 && k.subtype > 1;
  }
  // The host's font rasteriser, or nullptr when it has none.
  virtual GlyphRasteriser* glyph_rasteriser() { return nullptr; }
  // The host's joysticks and game controllers, or nullptr when it has no joystick
  // service (the joystick ports then offer only the keyboard).
  virtual JoystickHost* joysticks() { return nullptr; }
  // The host's MIDI output, or nullptr when it has none (the MIDI board is then absent).
  virtual MidiPort* midi_port() { return nullptr; }
};

// Time on the host: the calendar, clocks and the periodic ticks.
class HostClock {
 public:
  virtual ~HostClock() = default;
  virtual void sleep_ms(uint32_t ms) = 0;
  // Host milliseconds, for the title refresh.
  virtual uint32_t millis() = 0;
  // High-resolution counter for the performance meters: ticks and ticks per second.
  virtual uint64_t performance_counter() = 0;
  virtual uint64_t performance_frequency() = 0;
  virtual LocalTime local_time() = 0;
  // A calendar that follows emulated time (the headless host's, so that a run is the
  // same whenever it runs): the host's time in seconds since 1970 at cycle 0 of the
  // machine's lifetime count. A saved state carries it, so that the loaded machine's
  // clock goes on from where it was. A calendar on the host's clock has none.
  virtual bool clock_origin(int64_t& /*seconds*/) { return false; }
  virtual void set_clock_origin(int64_t /*seconds*/) {}
  virtual TimerSource& timers() = 0;
};

// A whole host: each front end (the desktop window, the headless runner, the tests'
// fake) implements it once. Each part of the core asks only for the piece it uses
// (host_dialogs(), host_sound() ...); the loop drives the whole.
class HostServices : public PictureOutput,
                     public SoundOutput,
                     public Dialogs,
                     public ConsoleHost,
                     public HostDevices,
                     public HostClock {
 public:
  // Handles the host's pending events (window, menus, input). A host that turns one user
  // action into several emulated ones (a double click into two clicks) delivers at most
  // one of them per call, so the machine runs a frame between them. Returns false when
  // the program is to quit.
  virtual bool pump_events() = 0;
  // True while the main window owns the keyboard focus.
  virtual bool main_window_has_focus() = 0;

  // Called after every completed frame; returning false ends the loop after this pass
  // (how the headless runner stops after N frames).
  virtual bool frame_completed() { return true; }
  // True once a limit on the frames of the run (koru --frames) has been reached: the
  // commands that run the machine run no further.
  virtual bool frame_limit_reached() { return false; }
};

// The host the core talks to; installed by the front end (or a test) before use.
void set_host(HostServices* host);
HostServices& host();
// False before a host is installed (tests set options up first).
bool has_host();

// The pieces of the installed host.
inline PictureOutput& host_picture() { return host(); }
inline SoundOutput& host_sound() { return host(); }
inline Dialogs& host_dialogs() { return host(); }
inline ConsoleHost& host_console() { return host(); }
inline HostDevices& host_devices() { return host(); }
inline HostClock& host_clock() { return host(); }

}  // namespace koru
