// Drawing the program's icon.

#include "host/qt/koru_icon.h"

#include <QPainter>
#include <QPixmap>

namespace koru {
namespace {

// Drawn on a 64-unit square, like the installed koru.svg.
QPixmap draw(int size) {
  QPixmap p(size, size);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.scale(size / 64.0, size / 64.0);
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(0x2b, 0x2f, 0x36));
  g.drawRoundedRect(QRectF(8, 6, 21, 52), 3, 3);  // the two towers, the gap between them
  g.drawRoundedRect(QRectF(35, 6, 21, 52), 3, 3);
  g.setBrush(QColor(0x9a, 0xa3, 0xad));
  g.drawRect(QRectF(12, 14, 13, 3));  // the floppy slots
  g.drawRect(QRectF(39, 14, 13, 3));
  g.setBrush(QColor(0xe0, 0x30, 0x30));
  g.drawEllipse(QRectF(12, 48, 4, 4));  // the power lamp
  g.setBrush(QColor(0x30, 0xc0, 0x40));
  g.drawEllipse(QRectF(39, 48, 4, 4));
  return p;
}

}  // namespace

QIcon koru_icon() {
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128}) icon.addPixmap(draw(size));
  return icon;
}

}  // namespace koru
