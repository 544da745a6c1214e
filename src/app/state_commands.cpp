// The program's saved-state commands and when they run.

#include "app/state_commands.h"

#include <cstdio>
#include <vector>

#include "app/pacing.h"
#include "machine/machine_state.h"
#include "platform/host.h"

namespace koru {
namespace {

// Carries out state saves and loads at one point of the loop. Window requests only fill g_pending,
// a single slot where a later request replaces an earlier one, and state_pass_end empties it after
// the pass. The command line's save is checked there too, while its load runs at the start through
// start_from_state. Command-line failures are remembered in g_failed for state_command_failed;
// window requests answer through their callback or, without one, by a message box on failure.
constexpr const char* kCaption = "State";

StateRunOptions g_options;
bool g_saved_at_frame = false;
bool g_failed = false;

enum class Request { kNone, kSave, kLoad, kUndo };
struct Pending {
  Request kind = Request::kNone;
  std::string path;
  StateDiskCheck disks;
  StateDone done;
};
Pending g_pending;
std::vector<uint8_t> g_undo;  // the machine before the last load

std::string notes_text(const StateLoadReport& report) {
  std::string text;
  for (const std::string& n : report.notes) text += n + "\n";
  return text;
}

void tell(const std::string& text, MessageIcon icon) {
  if (has_host()) host_dialogs().message_box(text, kCaption, icon);
}

// Loads and keeps what the machine was for the undo.
bool load_keeping_undo(const std::string& path, const std::vector<uint8_t>* bytes, const StateDiskCheck& disks,
                       std::string& message) {
  std::string why;
  // Taken before the load, which overwrites the machine.
  std::vector<uint8_t> before = make_state(why);
  StateLoadReport report;
  bool ok = bytes ? load_state_bytes(*bytes, disks, report, why) : load_state(path, disks, report, why);
  if (!ok) {
    message = why;
    return false;
  }
  // Only a successful load changes the undo, and an empty snapshot leaves the previous one in
  // place.
  if (!before.empty()) g_undo = std::move(before);
  message = notes_text(report);
  return true;
}

}  // namespace

void set_state_run_options(const StateRunOptions& options) {
  g_options = options;
  g_saved_at_frame = false;
  g_failed = false;
}

bool state_command_failed() {
  if (!g_options.save_path.empty() && !g_saved_at_frame && !g_failed) {
    std::fprintf(stderr, "koru: the state is not saved: the run ended before frame %llu\n",
                 static_cast<unsigned long long>(g_options.save_at_frame));
    // Also keeps a second call from printing the message again.
    g_failed = true;
  }
  return g_failed;
}

bool start_from_state(HostServices&) {
  if (g_options.load_path.empty()) return true;
  StateDiskCheck disks;
  bool current = g_options.disks_current;
  disks.accept = [current](const std::string& message) {
    if (!current) {
      std::fprintf(stderr, "koru: %s (--state-disks current goes on with the image as it is)\n", message.c_str());
    }
    return current;
  };
  StateLoadReport report;
  std::string why;
  if (!load_state(g_options.load_path, disks, report, why)) {
    std::fprintf(stderr, "koru: %s\n", why.c_str());
    g_failed = true;
    return false;
  }
  for (const std::string& n : report.notes) std::fprintf(stderr, "koru: %s\n", n.c_str());
  resume_timers_at_next_start(report.has_timer_due, report.slow_due, report.fast_due);
  return true;
}

void state_pass_end(HostServices& host, uint64_t frames) {
  if (!g_options.save_path.empty() && !g_saved_at_frame && frames >= g_options.save_at_frame) {
    // Set before the save, so a failed one is not tried again on every later pass.
    g_saved_at_frame = true;
    std::string why;
    if (!save_state(g_options.save_path, why)) {
      std::fprintf(stderr, "koru: the state is not saved: %s\n", why.c_str());
      g_failed = true;
    }
  }
  // The slot is emptied before the work, so a request made by the done callback stays queued for
  // the next pass.
  Pending p = std::move(g_pending);
  g_pending = Pending{};
  if (p.kind == Request::kNone) return;
  std::string message;
  bool ok = false;
  // The host's ticks write into the record from their own thread: they stop while a load
  // replaces it, and go on with its measurements.
  bool loading = p.kind == Request::kLoad || p.kind == Request::kUndo;
  // Noted before the load replaces the record; timers that were not running are not started
  // afterwards.
  bool timers_ran = loading && machine.timer.slow_id != 0;
  if (timers_ran) stop_timers(host);
  switch (p.kind) {
    case Request::kNone: break;
    case Request::kSave: ok = save_state(p.path, message); break;
    case Request::kLoad: ok = load_keeping_undo(p.path, nullptr, p.disks, message); break;
    case Request::kUndo: {
      // Moved out because load_keeping_undo reads these bytes and, on success, stores the machine
      // it replaced in g_undo. A second undo therefore returns to the state before the first; a
      // failed one puts the bytes back.
      std::vector<uint8_t> undo = std::move(g_undo);
      g_undo.clear();
      StateDiskCheck any;
      any.accept = [](const std::string&) { return true; };
      ok = load_keeping_undo("", &undo, any, message);
      if (!ok) g_undo = std::move(undo);
      break;
    }
  }
  if (timers_ran) {
    // Runs after a failed load too, so the clock resumes instead of starting afresh.
    resume_timers_at_next_start(false, 0, 0);
    start_timers(host);
  }
  if (p.done) {
    p.done(ok, message);
  } else if (!ok) {
    tell(message, MessageIcon::kWarning);
  }
}

void request_state_save(const std::string& path, StateDone done) { g_pending = {Request::kSave, path, {}, done}; }

void request_state_load(const std::string& path, StateDiskCheck disks, StateDone done) {
  g_pending = {Request::kLoad, path, std::move(disks), done};
}

bool request_undo_load(StateDone done) {
  if (g_undo.empty()) return false;
  g_pending = {Request::kUndo, "", {}, done};
  return true;
}

bool undo_available() { return !g_undo.empty(); }

}  // namespace koru
