#pragma once
// The emulation loop of the main window and the machine commands of its menu.

#include <cstdint>

namespace koru {

class HostServices;

struct MainDialog {
  uint32_t stop_request;      // 3 after "AC plug"; cleared when the loop starts
  uint32_t debugger_console;  // 1 while the machine was started by the debugger console
};

MainDialog& main_dialog();

// One frame slice: the CPU runs until the frame is complete or something stops it.
void run_frame_slice(uint32_t argument);

// Runs frame slices between host event pumps until the machine is to stop.
void emulation_loop(HostServices& host, uint32_t argument);

// What the main window does after a command.
enum class DialogResult { kKeepOpen, kCloseOk, kCloseCancel };

DialogResult command_reset(HostServices& host);
void command_nmi();
void command_power();
DialogResult command_ac_plug();

}  // namespace koru
