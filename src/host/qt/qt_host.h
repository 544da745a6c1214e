#pragma once
// The desktop host: the machine in a Qt window, with the status panel, the information
// window, real-time timers and Qt dialogs for every question the machine asks.

#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "host/freetype_glyphs.h"
#include "host/qt/vk_keys.h"
#include "host/real_timers.h"
#include "host/terminal_console.h"
#include "platform/host.h"
#include "platform/run_observer.h"

class QLabel;

namespace koru {

class CKoruDlg;
class InfoWindow;
class StatusPanel;
class HostMidi;
class SdlJoysticks;
class SdlAudio;
class SdlWave;

// A host input event as the loop takes it from the queue: keys, characters, mouse
// motion and buttons, and the click marker that keeps the two halves of a double click
// apart.
struct HostMessage {
  enum Kind { kKeyDown, kKeyUp, kChar, kMouseMove, kButtonDown, kButtonUp, kClickMarker, kFocusLost };
  Kind kind;
  uint32_t code;  // virtual key, character, or button (0 left, 1 right)
  int32_t x;      // client position of mouse messages
  int32_t y;
};

class QtHost : public HostServices {
 public:
  QtHost();
  ~QtHost() override;

  // Opens the main window (its initialisation: title, status panel, display set-up),
  // full screen when asked.
  void open_windows(bool full_screen = false);
  // The image named on the command line cannot be used: a message box says why.
  void tell_unusable_image(const std::string& path, const std::string& problem);
  CKoruDlg* window() { return window_.get(); }
  InfoWindow* info_window() { return info_.get(); }
  StatusPanel* panel() { return panel_.get(); }

  // Scripted runs: end the loop after this many frames (0 = never), and save the window's
  // picture there when it ends.
  void set_frame_limit(uint64_t frames) { frame_limit_ = frames; }
  uint64_t frames_completed() const { return frames_completed_; }
  // A script beside the machine: called after every frame and with the sound; the run
  // ends after a frame at which it says so.
  void set_observer(RunObserver* observer) { observer_ = observer; }
  // Gives the program the terminal as its debugger console; while it waits for a line
  // the windows stay alive.
  void enable_console();
  // SIGTERM and SIGHUP (and Ctrl-C without a debugger) from here on end the program as the
  // close box does: the machine stops, the settings and SRAM are saved; with the debugger,
  // Ctrl-C stops a run and gives the debugger its prompt back. A second signal before the
  // first is served ends the program at once.
  void catch_termination(bool with_console);
  // Acts on a signal caught since the last call.
  void serve_termination();

  // The input router's queue: the window posts, the loop takes (pump_events).
  void post(const HostMessage& m) { messages_.push_back(m); }
  size_t pending_messages() const { return messages_.size(); }
  const std::deque<HostMessage>& messages() const { return messages_; }
  void discard_messages() { messages_.clear(); }
  KeyLayout key_layout() const { return layout_; }
  void set_key_layout(KeyLayout l) { layout_ = l; }
  // The window was asked to close: true once the program may end.
  bool quit_requested() const { return quit_; }
  void request_quit() { quit_ = true; }
  // "reset" while no machine runs: the machine is to start (after the debugger console).
  bool start_requested() const { return start_; }
  void request_start() { start_ = true; }
  void clear_start_request() { start_ = false; }
  // The settings sheet, modal.
  void show_settings();
  // Follows the DDRAW option (at the window's start, after the sheet's OK, when the sheet
  // changes it).
  void init_directdraw();

  bool pump_events() override;
  bool main_window_has_focus() override;
  void sleep_ms(uint32_t ms) override;
  uint32_t millis() override;
  uint64_t performance_counter() override;
  uint64_t performance_frequency() override { return 1000000000; }
  bool frame_completed() override;
  void prepare_surface() override;
  void draw_frame() override;
  void set_title(std::string_view title) override;
  void set_info_text(int line, std::string_view text) override;
  void refresh_panel() override;
  void message_box(std::string_view text, std::string_view caption, MessageIcon icon) override;
  GuardAnswer ask_write_guard(int kind, std::string_view text) override;
  // The missing ROM's box: the message, the folders searched, and a button that opens the
  // file dialog.
  std::string offer_missing_file(std::string_view text, std::string_view caption,
                                 const std::vector<std::string>& folders) override;
  TimerSource& timers() override { return timers_; }
  DebugConsole* debug_console() override { return console_.get(); }
  void raise_main_window() override;
  void focus_console() override;
  LocalTime local_time() override;
  KeyboardType keyboard_type() override;
  GlyphRasteriser* glyph_rasteriser() override;
  void show_notice(std::string_view text) override;
  void hide_notice() override;
  // Game controllers through SDL (hot-plugged ones included), and the MIDI output: the
  // MIDIPORT sequencer port or the built-in synthesiser.
  JoystickHost* joysticks() override;
  SdlJoysticks* sdl_joysticks();  // the same, for the settings sheet's live view
  MidiPort* midi_port() override;
  // The machine's sound through SDL audio, FMLATE milliseconds behind; without an audio
  // device one message, then silence.
  void audio_frames(const int16_t* frames, size_t count, uint32_t rate) override;
  bool play_wave(const uint8_t* image, size_t bytes) override;
  void stop_wave() override;

 private:
  void deliver_messages();

  std::unique_ptr<CKoruDlg> window_;
  std::unique_ptr<InfoWindow> info_;
  std::unique_ptr<StatusPanel> panel_;
  std::unique_ptr<QLabel> notice_;
  std::unique_ptr<TerminalConsole> console_;
  std::unique_ptr<FreeTypeGlyphs> glyphs_;
  std::unique_ptr<SdlJoysticks> joysticks_;
  std::unique_ptr<SdlAudio> audio_;
  std::unique_ptr<SdlWave> wave_;
  std::unique_ptr<HostMidi> midi_;
  RealTimers timers_;
  std::deque<HostMessage> messages_;
  KeyLayout layout_;
  uint64_t frame_limit_ = 0;
  uint64_t frames_completed_ = 0;
  RunObserver* observer_ = nullptr;
  bool quit_ = false;
  bool start_ = false;
};

// The text the core hands over (UTF-8) as a QString.
inline QString qstr(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace koru
