#pragma once
// Saved states in the running program: the save after a given frame (koru --save-state
// FILE --at-frame N), the start from a state (--load-state FILE), and the window's save
// and load commands. Saves and loads run between two passes of the loop, after the
// frame was drawn, so that a state always begins at a frame's start; a save made there
// only reads the machine.

#include <cstdint>
#include <functional>
#include <string>

#include "state/save_state.h"

namespace koru {

class HostServices;

struct StateRunOptions {
  std::string save_path;       // --save-state
  uint64_t save_at_frame = 0;  // --at-frame: after this many frames of the run
  std::string load_path;       // --load-state
  bool disks_current = false;  // --state-disks current: go on with images that changed
};
void set_state_run_options(const StateRunOptions& options);

// The machine's start (command_reset with no machine running): with --load-state the
// state is loaded after the start-up; false when it was refused (the message says why,
// and the machine does not run).
bool start_from_state(HostServices& host);
// After every pass of the loop; `frames` completed since the loop started.
void state_pass_end(HostServices& host, uint64_t frames);
// A save or load of this run failed, or the run ended before the frame of --at-frame
// (the exit status says so; the message was given).
bool state_command_failed();

// The window's commands, carried out at the end of the current pass. `done` gets the
// outcome and a message (why it failed, or notes of the load).
using StateDone = std::function<void(bool ok, const std::string& message)>;
void request_state_save(const std::string& path, StateDone done);
void request_state_load(const std::string& path, StateDiskCheck disks, StateDone done);
// Back to the machine as it was before the last load of this run; false when there is
// nothing to undo.
bool request_undo_load(StateDone done);
bool undo_available();

}  // namespace koru
