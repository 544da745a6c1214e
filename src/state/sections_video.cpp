// The sections of the CRTC, the video controller, the sprite controller and the
// composition's bookkeeping.

#include "state/sections.h"

namespace koru {

void walk_crtc(Archive& a, MachineState& m) {
  Crtc& c = m.crtc;
  a.field(c.reg);
  a.field(c.operation);
  // The raster position is part of the state, so that a load goes on inside the frame and not at
  // its top.
  a.field(c.raster_abs);
  a.field(c.raster_line);
  a.field(c.ignored_writes);
}

void walk_video_controller(Archive& a, MachineState& m) {
  VideoController& v = m.vc;
  a.field(v.palette);
  a.field(v.reg);
  a.field(v.palette_writes);
}

// The log is stored as it stands, even with a frame half done, so that the lines already recorded
// are there when that frame is finished after the load.
void walk_raster_log(Archive& a, MachineState& m) {
  RasterLog& r = m.raster_log;
  a.field(r.text_x);
  a.field(r.graphic_x);
  a.field(r.bg_x);
  a.field(r.bg_y);
  a.field(r.bg_control);
  a.field(r.vc_r2_low);
  a.field(r.text_changed);
  a.field(r.graphic_changed);
  a.field(r.bg_changed);
  a.field(r.lines_used);
}

void walk_video(Archive& a, MachineState& m) {
  VideoState& v = m.video;
  a.field(v.colour_table);
  a.field(v.host_palette);
  a.field(v.table_key);
  a.field(v.latch);
  a.field(v.text_written);
  a.field(v.text_content);
  a.field(v.graphic_written);
  a.field(v.graphic_content);
  a.field(v.redraw);
  a.field(v.full_countdown);
  a.field(v.holdoff);
  a.field(v.full_redraws);
  a.field(v.quiet_frames);
  a.field(v.last_text_scroll);
  a.field(v.last_graphic_scroll);
  a.field(v.text_scroll_frames);
  a.field(v.graphic_scroll_frames);
  a.field(v.store_mode);
  a.field(v.graphic_zero_seen);
  a.field(v.sprite_zero_seen);
  // Stored as one raw block of the array's full size, so a change of its dimensions changes the
  // section's layout.
  a.bytes(v.layer_text, sizeof v.layer_text);
}

void walk_sprite(Archive& a, MachineState& m) {
  SpriteController& s = m.sprite;
  a.field(s.mem);
  a.field(s.resolution_latch);
  a.field(s.split_count);
  a.field(s.split_armed);
  a.field(s.previous_split_line);
  a.field(s.current_split_line);
  // All split entries are written whatever `split_count` says, which keeps the section's length
  // independent of how many are in use.
  for (SpriteSplit& p : s.split) {
    a.field(p.start);
    a.field(p.end);
    a.field(p.table);
  }
}

}  // namespace koru
