#pragma once
// The user settings. Every option is a plain 32-bit integer (or a text) read directly by
// the module that uses it; the values below are given before the configuration file is
// read.

#include <cstdint>

#include "base/fixed_string.h"
#include "machine/joystick_map.h"

namespace koru {

inline constexpr const char* kDefaultDiskFilter =
    "KORU (*.xdf;*.DIM;*.2HD;*.DUP;*.HDM)|*.xd*;*.2HD;*.DUP;*.DIM;*.HDM|KORU All Files (*.*)|*.*||";
inline constexpr const char* kDefaultWinFont = "ＭＳ ゴシック";

// The FM setting's values: which back-end plays the OPM (Opm::fm_mode keeps the one that
// runs). The PC-98 card (3) is never found on this platform.
enum FmBackendKind : int32_t {
  kFmNone = 0,
  kFmOpl3 = 1,
  kFmOpl2 = 2,
  kFmOpnCard = 3,
  kFmSoundLibrary = 4,
};

struct Options {
  FixedString<256> ext;  // filter of the disk-image file dialog
  int32_t fdnum;         // four floppy drives instead of two
  int32_t speed;         // drawing interval: x1 x2 x3 x4 x8 x1.5
  int32_t crt;           // window-size mode
  int32_t frame;         // 55 f/s: real-time pacing and adaptive clock
  int32_t minclock;      // lower MPU clock limit: 10 MHz, 5 MHz
  int32_t maxclock;      // upper MPU clock limit: 10, 16, 20 MHz, unlimited
  int32_t autosize;
  int32_t sel15bpp;
  int32_t bppreg;
  int32_t ddraw;
  int32_t joy0;
  int32_t joy1;
  int32_t joyout;
  int32_t fpu;        // serve FLOAT2.X's FE calls with the host FPU
  int32_t memsize;    // main memory in MB (kMinMemoryMb-kMaxMemoryMb); 0: from "sram.ram" at start-up
  int32_t cputiming;  // instruction costs: 0 the MC68000's own, 1 the flat tables of earlier versions
  int32_t pal;
  int32_t priority;
  int32_t vsync;
  int32_t warnvirus;
  int32_t perform;  // performance meters in the title
  int32_t vram_size;
  int32_t gpriority;
  int32_t backg;  // keep running while the window is inactive
  int32_t eject;
  int32_t mouse;  // 0 mouse through IOCS, 1 through SCC interrupts
  int32_t key;    // hardware keyboard emulation
  int32_t ime;
  int32_t wav;
  int32_t midi;
  int32_t fm;  // FM back-end
  int32_t fmwait1;
  int32_t fmwait2;
  int32_t fmsample;
  int32_t fmopm;
  int32_t fmadpcm;
  int32_t fmbetw;
  int32_t fmpcmbuf;
  int32_t fmlate;
  int32_t fmrev;  // stored form of the reverb factor
  int32_t fmpcm8;
  int32_t fmvol;
  int32_t winfd;
  FixedString<512> font;      // user font file replacing the CG ROM
  FixedString<256> winfont;   // host font face used to build a CG ROM
  FixedString<256> midiport;  // the MIDI output port (empty: the first that is not "Midi Through")
  int32_t longname;
  FixedString<512> hostdir[26];  // HOSTDIR0: .. HOSTDIR25:, the host drive's folders in unit order
  int32_t nmidebug;              // NMI stops the loop instead of interrupting the machine
  JoystickMap joymap[2];         // JOYMAP0: JOYMAP1:, the controller lines behind each port
  FixedString<512> system;       // SYSTEM: the Human68k system image `koru run` boots

  double fm_reverb;  // reverb factor handed to the sound library

  // Not stored in the file; reset at every read.
  int32_t display_off[8];  // "text off", "graph 0 off" ... "spr bg1 off"
  int32_t suppress_guard_warnings;
};

// The settings' intent.
inline bool uses_builtin_sound(const Options& o) { return o.fm == kFmSoundLibrary; }

// Gives every option its default. KEY defaults to 1 on a Japanese host keyboard.
void set_default_options(Options& o, bool japanese_keyboard);

// The main memory a machine can have, in MB, and what a new configuration gives it.
inline constexpr int32_t kMinMemoryMb = 1;
inline constexpr int32_t kMaxMemoryMb = 12;
inline constexpr int32_t kDefaultMemoryMb = 4;

// The bytes of main memory MEMSIZE asks for, brought into range (0, not set yet: the
// default).
inline uint32_t main_memory_bytes(const Options& o) {
  int32_t mb = o.memsize == 0 ? kDefaultMemoryMb : o.memsize;
  mb = mb < kMinMemoryMb ? kMinMemoryMb : (mb > kMaxMemoryMb ? kMaxMemoryMb : mb);
  return static_cast<uint32_t>(mb) << 20;
}

// Frames per drawn frame times 10, from SPEED.
int32_t draw_interval_for_speed(int32_t speed);

}  // namespace koru
