// Measuring which 16-bit pixel format the host draws faster, once per colour depth.

#include "host/qt/pixel_format.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <cstdio>

#include "base/startup_log.h"
#include "machine/machine_state.h"

namespace koru {

int count_scaled_paints(bool format16, int ms) {
  QImage picture(256, 256, format16 ? QImage::Format_RGB16 : QImage::Format_RGB555);
  for (int y = 0; y < 256; ++y) {
    auto* row = reinterpret_cast<uint16_t*>(picture.scanLine(y));
    for (int x = 0; x < 256; ++x) row[x] = static_cast<uint16_t>((x * 131 + y * 257) ^ (x << 8));
  }
  // What the window's backing store holds.
  QImage target(768, 512, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&target);
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  QElapsedTimer clock;
  clock.start();
  int count = 0;
  for (int round = 0; round < 400 && clock.elapsed() < ms; ++round) {
    for (int scale_4096 : {12288, 10240, 8192}) {
      int w = 256 * scale_4096 / 4096;
      p.drawImage(QRect(0, 0, w, 512), picture, QRect(0, 0, 256, 256));
    }
    ++count;
  }
  return count;
}

void choose_pixel_format(int host_depth, int trial_ms) {
  // Qt draws any of its image formats on any screen, so a host in 256 colours is never
  // refused here; the depth is logged all the same.
  char line[64];
  std::snprintf(line, sizeof line, "color mode is %s:   %d bit/pixel",
                host_depth == 15 || host_depth == 16 ? "good" : "bad", host_depth);
  append_log(line);
  Options& o = machine.options;
  if (o.bppreg == host_depth) return;
  count_scaled_paints(false, trial_ms);  // the first trial warms up
  int c16 = count_scaled_paints(true, trial_ms);
  int c15 = count_scaled_paints(false, trial_ms);
  o.sel15bpp = static_cast<int64_t>(c15) * 95 > static_cast<int64_t>(c16) * 100 ? 1 : 0;
  o.bppreg = host_depth;
  std::snprintf(line, sizeof line, "15bpp:%d 16bpp:%d", c15, c16);
  append_log(line);
}

}  // namespace koru
