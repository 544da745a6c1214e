// The settings' default values and the draw interval for each SPEED.

#include "machine/options.h"

namespace koru {

void set_default_options(Options& o, bool japanese_keyboard) {
  o.ext.set(kDefaultDiskFilter);
  o.fdnum = 0;
  o.speed = 0;  // every frame drawn: a host of today draws 55 pictures a second with ease
  o.crt = 2;
  o.frame = 1;
  o.minclock = 1;
  o.maxclock = 0;
  o.autosize = 0;
  o.sel15bpp = 0;
  o.bppreg = -1;
  o.ddraw = 0;
  o.joy0 = 0;
  o.joy1 = 0;
  o.joyout = 0;
  o.joymap[0] = o.joymap[1] = kDefaultJoystickMap;
  o.fpu = 0;
  o.memsize = 0;  // machine start-up sets it: from "sram.ram" where one was used, else 4 MB
  o.cputiming = 0;
  o.pal = 1;
  o.priority = 1;
  o.vsync = 0;
  o.warnvirus = 1;
  o.perform = 0;
  o.vram_size = 0;
  o.gpriority = 1;
  o.backg = 1;
  o.eject = 1;
  o.mouse = 1;
  o.key = japanese_keyboard ? 1 : 0;
  o.ime = 0;
  o.wav = 1;
  o.midi = 1;
  o.fm = 4;  // the built-in sound library is always there
  o.fmwait1 = 1;
  o.fmwait2 = 2;
  o.fmsample = 1;
  o.fmopm = 1;
  o.fmadpcm = 1;
  o.fmbetw = 5;
  o.fmpcmbuf = 5;
  o.fmlate = 200;
  o.fmrev = 100;
  o.fm_reverb = 1.0;
  o.fmpcm8 = 1;
  o.fmvol = 256;
  o.winfd = 0;
  o.font.clear();
  o.winfont.set(kDefaultWinFont);
  o.longname = 1;
  o.nmidebug = 1;
  for (int32_t& d : o.display_off) d = 0;
  o.suppress_guard_warnings = 0;
}

int32_t draw_interval_for_speed(int32_t speed) {
  // x1, x2, x3, x4, x8, x1.5; the two spare radio positions draw every frame.
  static constexpr int32_t kInterval[8] = {10, 20, 30, 40, 80, 15, 10, 10};
  return kInterval[static_cast<uint32_t>(speed) & 7];
}

}  // namespace koru
