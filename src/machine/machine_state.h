#pragma once
// The one record of the emulated machine. Every device keeps its sub-record here; the
// record is zero when the program is loaded and construct_machine() gives it the state
// the program starts from.

#include <atomic>
#include <cstdint>

#include "machine/adpcm_state.h"
#include "machine/area_set_state.h"
#include "machine/boot_watch_state.h"
#include "machine/cpu_state.h"
#include "machine/crtc_state.h"
#include "machine/dma_state.h"
#include "machine/fdc_state.h"
#include "machine/floppy_state.h"
#include "machine/host_drive_state.h"
#include "machine/io_clock.h"
#include "machine/io_emu.h"
#include "machine/joystick_state.h"
#include "machine/key_map_state.h"
#include "machine/keyboard_state.h"
#include "machine/memory_map.h"
#include "machine/mfp_state.h"
#include "machine/midi_state.h"
#include "machine/mouse_state.h"
#include "machine/opm_state.h"
#include "machine/options.h"
#include "machine/ppi_state.h"
#include "machine/raster_log_state.h"
#include "machine/resampler_state.h"
#include "machine/rs232c_state.h"
#include "machine/rtc_state.h"
#include "machine/scc_state.h"
#include "machine/sound_library_state.h"
#include "machine/sprite_state.h"
#include "machine/sram_state.h"
#include "machine/system_port_state.h"
#include "machine/video_controller_state.h"
#include "machine/video_state.h"
#include "machine/ym2151_state.h"

namespace koru {

// run_flags bits.
enum RunFlag : uint32_t {
  kRunStop = 1u << 0,     // stop after the current instruction
  kRunLeave = 1u << 1,    // leave the loop after the current slice
  kRunService = 1u << 2,  // a service request is due: stop executing instructions now
  kRunRtcPoll = 1u << 3,  // timed RTC poll due (set by the slow timer tick)
};

struct MachineState {
  uint8_t* ram;               // the emulated address space's host image; main memory at its base
  uint32_t ram_size;          // bytes of main memory
  uint32_t service_requests;  // one bit per ServiceCode posted and not yet served
  uint32_t run_flags;         // shared with the timer thread: use the run_flags_* helpers
  uint32_t continue_slice;
  Options options;

  uint32_t frame_count;  // frames started since the timers were started
  // An input from the host: the window has lost the focus while the machine runs on
  // (BACKG): the host's sound outputs are muted and its joysticks are not read.
  uint32_t host_muted;

  CpuState cpu;
  MemoryBus bus;
  uint8_t rom_access_map[0x20000];  // one flag byte per IPL ROM byte
  EventQueue queue;
  TimerState timer;
  AreaSet area_set;
  SystemPort system_port;
  Mfp mfp;
  KeyFifo keyboard;
  TypeAhead type_ahead;
  KeyMap key_map;  // the key tables and the joystick pad types
  Rtc rtc;
  Sram sram;
  Dma dma;
  Crtc crtc;
  VideoController vc;
  RasterLog raster_log;
  VideoState video;
  SpriteController sprite;
  Opm opm;
  SoundLibrary sound;
  Adpcm adpcm;
  FdcStub fdc;
  FloppyDrive floppy[kFloppyDrives];
  int32_t hd_led;  // hard disk access lamp countdown
  HostDriveState host_drive;
  Ppi ppi;
  JoystickPorts joy;
  MouseState mouse;  // lives through machine resets
  SccState scc;
  MidiBoard midi;
  BootWatch boot_watch;
  Rs232cPort rs232c;
};

extern MachineState machine;

// Clears the record and applies the program-load defaults (timer defaults, idle CPU, and
// each device's construct step). Tests call it before every case.
void construct_machine();

// A device's part of construct_machine: what its sub-record holds beyond zero when the
// record is made. Registered once, at program load, by the module that owns the fields;
// the steps run in the order they were added.
void add_construct_step(void (*step)());

// The CPU checks for events, attention bits and run flags with one test per instruction,
// of its cycle countdown. Whatever changes one of them on the emulation thread ends the
// countdown, and the loop looks at all of them after the current instruction.
inline void leave_fast_path() { stop_countdown(machine.queue); }

// Sets attention bits (Attention): the loop serves them after the current instruction.
inline void raise_attention(uint32_t bits) {
  machine.cpu.attention |= bits;
  leave_fast_path();
}

// run_flags is replaced by every slice on the emulation thread and or-ed by the timer
// thread, so every access is atomic. run_flags_store and run_flags_set also end the
// CPU's countdown, which only the emulation thread may touch: other threads use
// run_flags_set_async.
inline std::atomic_ref<uint32_t> run_flags_ref() { return std::atomic_ref<uint32_t>(machine.run_flags); }
inline uint32_t run_flags_load() { return run_flags_ref().load(std::memory_order_relaxed); }
inline void run_flags_store(uint32_t v) {
  run_flags_ref().store(v, std::memory_order_relaxed);
  leave_fast_path();
}
inline void run_flags_set(uint32_t bits) {
  run_flags_ref().fetch_or(bits, std::memory_order_relaxed);
  leave_fast_path();
}
// From another thread (the timer's): the CPU sees the flag at its next look at the loop,
// which the next device event brings at the latest.
inline void run_flags_set_async(uint32_t bits) { run_flags_ref().fetch_or(bits, std::memory_order_relaxed); }
inline void run_flags_clear(uint32_t bits) { run_flags_ref().fetch_and(~bits, std::memory_order_relaxed); }

// Posts a service request: the CPU leaves its instruction loop at once. Requests are
// kept as a set, so that one posted while another waits is served too.
inline void post_service(uint32_t code) {
  machine.service_requests |= service_bit(code);
  run_flags_set(kRunService);
}
inline bool service_pending(uint32_t code) { return machine.service_requests & service_bit(code); }
// Requests the service routine serves (all but the frame's end, which the loop takes).
inline bool services_waiting() { return machine.service_requests & ~service_bit(kServiceFrameDone); }
// The loop takes the frame's end (kServiceFrameDone) when it sees it: true if it was there.
inline bool take_service(uint32_t code) {
  bool pending = service_pending(code);
  machine.service_requests &= ~service_bit(code);
  return pending;
}

}  // namespace koru
