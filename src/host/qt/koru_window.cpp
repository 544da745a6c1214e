// The main window: the display view (drawing the frame buffer, taking keys and the mouse)
// and the menu of machine commands.

#include "host/qt/koru_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include "app/init.h"
#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "app/perf_meter.h"
#include "app/register_dump.h"
#include "base/paths.h"
#include "base/startup_log.h"
#include "debugger/debugger.h"
#include "host/qt/info_windows.h"
#include "host/qt/koru_icon.h"
#include "host/qt/qt_host.h"
#include "host/qt/status_panel.h"
#include "machine/machine_state.h"
#include "platform/front_end.h"

namespace koru {
namespace {

// The host cursor over the window while the mouse is emulated: a small cross, so that the
// emulated pointer, which the machine draws itself, stays the one to follow.
const QCursor& emulated_mouse_cursor() {
  static const QCursor cursor = [] {
    QPixmap p(15, 15);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setPen(QPen(Qt::black, 3));
    g.drawLine(7, 1, 7, 13);
    g.drawLine(1, 7, 13, 7);
    g.setPen(QPen(Qt::white, 1));
    g.drawLine(7, 1, 7, 13);
    g.drawLine(1, 7, 13, 7);
    return QCursor(p, 7, 7);
  }();
  return cursor;
}

// Characters as the keyboard takes them: ASCII and control codes as they are, half-width
// katakana as their single byte of code page 932.
uint32_t character_code(QChar c) {
  char16_t u = c.unicode();
  if (u < 0x80) return u;
  if (u >= 0xFF61 && u <= 0xFF9F) return u - 0xFF61 + 0xA1;
  return 0;
}

}  // namespace

DisplayView::DisplayView(QtHost& host, QWidget* parent) : QWidget(parent), host_(host) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_InputMethodEnabled, machine.options.ime == 0);
}

void DisplayView::set_picture(const uint16_t* origin, int32_t pitch_bytes, int32_t width, int32_t height, bool format16,
                              int32_t client_width, int32_t client_height) {
  // The image only looks at the core's buffer: nothing is copied.
  QImage::Format f = format16 ? QImage::Format_RGB16 : QImage::Format_RGB555;
  picture_ = QImage(reinterpret_cast<const uchar*>(origin), width, height, pitch_bytes, f);
  client_ = QSize(client_width, client_height);
}

void DisplayView::invalidate_lines(int32_t top, int32_t bottom, int32_t v_scale) {
  if (bottom == top) return;  // nothing changed
  // Picture lines to window rows, the way the scale draws them.
  if (v_scale * 10 / 1024 == 20) {
    top *= 2;
    bottom *= 2;
  } else if (v_scale > 1024) {
    bottom = v_scale * (bottom + 1) / 1024 - 1;
    top = v_scale * top / 1024;
  }
  update(QRect(0, top, client_.width(), bottom + 2 - top + 1));
}

void DisplayView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  if (picture_.isNull()) {
    p.fillRect(e->rect(), Qt::black);
    return;
  }
  meter_start(kMeterBitBlt);
  QSize size = picture_.size();
  if (client_ == size) {
    p.drawImage(e->rect().topLeft(), picture_, e->rect());
  } else {
    // Without SmoothPixmapTransform the painter drops and repeats pixels; it never blends.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRect(QPoint(0, 0), client_), picture_, QRect(QPoint(0, 0), size));
  }
  meter_stop(kMeterBitBlt);
  if (machine.options.perform) {
    for (MeterId m : {kMeterBitBlt, kMeterGen, kMeterMpu, kMeterTemp}) meter_text(m);
  }
}

void DisplayView::keyPressEvent(QKeyEvent* e) {
  int key = e->key();
  if (key == Qt::Key_Alt || key == Qt::Key_F10) {
    // The keys that open the menu: with IME set the machine gets F10 instead.
    if (machine.options.ime) {
      host_.post({HostMessage::kKeyDown, kVkF10, 0, 0});
      host_.post({HostMessage::kKeyUp, kVkF10, 0, 0});
    }
    return;
  }
  uint32_t vk = virtual_key(key, e->nativeScanCode(), (e->modifiers() & Qt::KeypadModifier) != 0, host_.key_layout());
  if (vk != 0) host_.post({HostMessage::kKeyDown, vk, 0, 0});
  for (QChar c : e->text()) {
    uint32_t ch = character_code(c);
    if (ch != 0) host_.post({HostMessage::kChar, ch, 0, 0});
  }
}

void DisplayView::keyReleaseEvent(QKeyEvent* e) {
  if (e->isAutoRepeat()) return;  // a held key repeats its press only
  int key = e->key();
  if (key == Qt::Key_Alt || key == Qt::Key_F10) return;
  uint32_t vk = virtual_key(key, e->nativeScanCode(), (e->modifiers() & Qt::KeypadModifier) != 0, host_.key_layout());
  if (vk != 0) host_.post({HostMessage::kKeyUp, vk, 0, 0});
}

void DisplayView::mouseMoveEvent(QMouseEvent* e) {
  QPoint at = e->position().toPoint();
  host_.post({HostMessage::kMouseMove, 0, at.x(), at.y()});
  if (machine.options.mouse == 1) {
    setCursor(emulated_mouse_cursor());
  } else {
    unsetCursor();
  }
}

void DisplayView::mousePressEvent(QMouseEvent* e) {
  QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton) host_.post({HostMessage::kButtonDown, 0, at.x(), at.y()});
  if (e->button() == Qt::RightButton) host_.post({HostMessage::kButtonDown, 1, at.x(), at.y()});
}

void DisplayView::mouseReleaseEvent(QMouseEvent* e) {
  QPoint at = e->position().toPoint();
  if (e->button() == Qt::LeftButton) host_.post({HostMessage::kButtonUp, 0, at.x(), at.y()});
  if (e->button() == Qt::RightButton) host_.post({HostMessage::kButtonUp, 1, at.x(), at.y()});
}

void DisplayView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) {
    mousePressEvent(e);
    return;
  }
  // Two complete clicks, each half apart from the next by a frame: the machine's mouse
  // driver would take a press and release within one frame for no click at all.
  QPoint at = e->position().toPoint();
  for (int i = 0; i < 2; ++i) {
    host_.post({HostMessage::kButtonDown, 0, at.x(), at.y()});
    host_.post({HostMessage::kClickMarker, 0, 0, 0});
    host_.post({HostMessage::kButtonUp, 0, at.x(), at.y()});
    host_.post({HostMessage::kClickMarker, 0, 0, 0});
  }
}

void DisplayView::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  host_.post({HostMessage::kFocusLost, 0, 0, 0});
}

CKoruDlg::CKoruDlg(QtHost& host) : host_(host) {
  setWindowTitle(kInitialTitle);
  setWindowIcon(koru_icon());
  QMenuBar* bar = menuBar();
  QMenu* x = bar->addMenu("X");
  add(x, "AC plug", kCmdAcPlug);
  add(x, "----", kCmdConsole);
  add(x, "information", kCmdInformation);
  add(x, "screenshot", kCmdScreenshot);
  add(bar, "reset", kCmdReset);
  add(bar, "nmi", kCmdNmi);
  add(bar, "&option", kCmdOption);
  // The two items the menu shows at its right end.
  auto* right = new QMenuBar(bar);
  add(right, "power", kCmdPower);
  add(right, "help", kCmdHelp);
  bar->setCornerWidget(right, Qt::TopRightCorner);

  setAcceptDrops(true);
  view_ = new DisplayView(host, this);
  setCentralWidget(view_);
  view_->setFocus();
  fit_client(768, 512, false);
}

void CKoruDlg::add(QMenu* menu, const char* text, int command) {
  QAction* a = menu->addAction(QString::fromUtf8(text));
  a->setData(command);
  connect(a, &QAction::triggered, this, [this, command] { this->command(command); });
  actions_[command] = a;
}

void CKoruDlg::add(QMenuBar* bar, const char* text, int command) {
  QAction* a = bar->addAction(QString::fromUtf8(text));
  a->setData(command);
  connect(a, &QAction::triggered, this, [this, command] { this->command(command); });
  actions_[command] = a;
}

QAction* CKoruDlg::action(int command) const {
  auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

void CKoruDlg::command(int command) {
  switch (command) {
    case kCmdReset:
      if (front_end().machine_active) {
        command_reset(host_);  // a reset of the running machine, between two slices
      } else {
        host_.request_start();
      }
      break;
    case kCmdAcPlug:
      if (command_ac_plug() == DialogResult::kCloseCancel) host_.request_quit();
      break;
    case kCmdConsole:
      if (front_end().machine_active) {
        write_register_dump();
      } else if (host_.debug_console()) {
        run_debugger(host_);
        write_config();
      }
      break;
    case kCmdNmi: command_nmi(); break;
    case kCmdPower: command_power(); break;
    case kCmdOption: host_.show_settings(); break;
    case kCmdInformation: show_information(this); break;
    case kCmdHelp: open_help(); break;
    case kCmdScreenshot: save_screenshot(); break;
    default: break;
  }
}

void CKoruDlg::open_help() {
  QString page = qstr(join_path(program_paths().exe_folder, "index.htm"));
  if (QFileInfo::exists(page)) QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

QSize CKoruDlg::window_size_for_client(int32_t cw, int32_t ch) const {
  return QSize(cw, ch + menuBar()->sizeHint().height());
}

void CKoruDlg::fit_client(int32_t client_width, int32_t client_height, bool full_screen) {
  view_->setFixedSize(client_width, client_height);
  if (full_screen) {
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    showFullScreen();
    return;
  }
  if (isFullScreen()) showNormal();
  fixed_ = window_size_for_client(client_width, client_height);
  // A fixed size: the window manager offers no resizing, and a size forced on the window
  // anyway snaps back (resizeEvent).
  setFixedSize(fixed_);
}

void CKoruDlg::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (!isFullScreen() && fixed_.isValid() && size() != fixed_) resize(fixed_);
}

void CKoruDlg::closeEvent(QCloseEvent* e) {
  if (closing_) {
    e->accept();
    return;
  }
  // The close box is "AC plug": a running machine stops first, then the window closes.
  e->ignore();
  command(kCmdAcPlug);
}

// The first local file of a drag, if any.
static QString dragged_file(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

void CKoruDlg::dragEnterEvent(QDragEnterEvent* e) {
  if (!dragged_file(e->mimeData()).isEmpty()) e->acceptProposedAction();
}

void CKoruDlg::dropEvent(QDropEvent* e) {
  QString path = dragged_file(e->mimeData());
  if (path.isEmpty()) return;
  e->acceptProposedAction();
  insert_dropped_image(path.toStdString());
  activateWindow();
}

bool CKoruDlg::insert_dropped_image(const std::string& path) {
  apply_chosen_image(0, path, false);
  host_.refresh_panel();
  return machine.floppy[0].presence != 0;
}

bool CKoruDlg::save_window_picture(const std::string& path) {
  QImage shot = view_->grab().toImage();
  return shot.save(qstr(path), "PNG");
}

std::string CKoruDlg::save_screenshot() {
  const ProgramPaths& paths = program_paths();
  QFileInfo config(qstr(config_path(paths.config_name, paths)));
  QString name = "koru-" + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss-zzz") + ".png";
  QString path = config.absoluteDir().filePath(name);
  if (!view_->picture().save(path, "PNG")) return {};
  return path.toStdString();
}

}  // namespace koru
