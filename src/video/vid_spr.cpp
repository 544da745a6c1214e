#include "video/vid_spr.h"

#include "video/video.h"

namespace koru {

bool draw_sprites(FrameContext& f, bool drawn) {
  if (!f.sprites_on) return drawn;
  return drawn;
}

}  // namespace koru
