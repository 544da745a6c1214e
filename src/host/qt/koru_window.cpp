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
#include <QRegion>
#include <QUrl>
#include <cmath>

#include "app/init.h"
#include "app/koru_dlg.h"
#include "app/load_cfg.h"
#include "app/perf_meter.h"
#include "app/register_dump.h"
#include "base/paths.h"
#include "base/startup_log.h"
#include "debugger/debugger.h"
#include "host/qt/disk_menu.h"
#include "host/qt/info_windows.h"
#include "host/qt/koru_icon.h"
#include "host/qt/qt_host.h"
#include "host/qt/status_panel.h"
#include "host/qt/ui_texts.h"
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

QRect DisplayView::client_rect() const {
  QSize v = size();
  if (client_.isEmpty() || v.isEmpty()) return rect();
  double s =
      std::min(static_cast<double>(v.width()) / client_.width(), static_cast<double>(v.height()) / client_.height());
  if (!smooth_ && s >= 1.0) s = std::floor(s);
  int w = static_cast<int>(client_.width() * s);
  int h = static_cast<int>(client_.height() * s);
  return QRect((v.width() - w) / 2, (v.height() - h) / 2, w, h);
}

QPoint DisplayView::to_client(QPoint at) const {
  QRect r = client_rect();
  if (r.isEmpty()) return at;
  return QPoint((at.x() - r.x()) * client_.width() / r.width(), (at.y() - r.y()) * client_.height() / r.height());
}

void DisplayView::invalidate_lines(int32_t top, int32_t bottom, int32_t v_scale) {
  if (bottom == top) return;  // nothing changed
  if (size() != client_) {    // scaled into the view: the whole of it
    update();
    return;
  }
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

void DisplayView::set_banner(const QString& text) {
  banner_ = text;
  banner_shown_ = !text.isEmpty();
  update();
}

void DisplayView::show_banner(bool shown) {
  shown = shown && !banner_.isEmpty();
  if (shown == banner_shown_) return;
  banner_shown_ = shown;
  update();
}

void DisplayView::paint_banner(QPainter& p) {
  if (!banner_shown_) return;
  QFont f = font();
  f.setPointSize(12);
  p.setFont(f);
  QRect box = rect().adjusted(16, 16, -16, -16);
  QRect text = p.boundingRect(box, Qt::AlignCenter | Qt::TextWordWrap, banner_);
  QRect back = text.adjusted(-12, -8, 12, 8);
  p.fillRect(back, QColor(0, 0, 64, 220));
  p.setPen(Qt::white);
  p.drawRect(back);
  p.drawText(box, Qt::AlignCenter | Qt::TextWordWrap, banner_);
}

void DisplayView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  if (picture_.isNull()) {
    p.fillRect(e->rect(), Qt::black);
    paint_banner(p);
    return;
  }
  meter_start(kMeterBitBlt);
  QSize size = picture_.size();
  QRect target = client_rect();
  if (target.size() != this->size()) {
    // Black around the picture.
    QRegion around = QRegion(rect()).subtracted(QRegion(target));
    for (const QRect& r : around) p.fillRect(r, Qt::black);
  }
  if (target.size() == size) {
    QRect part = e->rect().intersected(target);
    p.drawImage(part.topLeft(), picture_, part.translated(-target.topLeft()));
  } else {
    // Without SmoothPixmapTransform the painter drops and repeats pixels; it never blends.
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth_);
    p.drawImage(target, picture_, QRect(QPoint(0, 0), size));
  }
  meter_stop(kMeterBitBlt);
  if (machine.options.perform) {
    for (MeterId m : {kMeterBitBlt, kMeterGen, kMeterMpu, kMeterTemp}) meter_text(m);
  }
  paint_banner(p);
}

// Ctrl+Alt held with Space: the host's fast forward, never a key of the machine.
static bool fast_forward_keys(const QKeyEvent* e) {
  return e->key() == Qt::Key_Space && (e->modifiers() & Qt::ControlModifier) && (e->modifiers() & Qt::AltModifier);
}

void DisplayView::keyPressEvent(QKeyEvent* e) {
  int key = e->key();
  if (fast_forward_keys(e)) {
    front_end().fast_forward = 1;
    return;
  }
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
  if (front_end().fast_forward && (key == Qt::Key_Space || key == Qt::Key_Control || key == Qt::Key_Alt)) {
    front_end().fast_forward = 0;
    if (key == Qt::Key_Space) return;
  }
  if (key == Qt::Key_Alt || key == Qt::Key_F10) return;
  uint32_t vk = virtual_key(key, e->nativeScanCode(), (e->modifiers() & Qt::KeypadModifier) != 0, host_.key_layout());
  if (vk != 0) host_.post({HostMessage::kKeyUp, vk, 0, 0});
}

void DisplayView::mouseMoveEvent(QMouseEvent* e) {
  QPoint at = to_client(e->position().toPoint());
  host_.post({HostMessage::kMouseMove, 0, at.x(), at.y()});
  if (machine.options.mouse == 1) {
    setCursor(emulated_mouse_cursor());
  } else {
    unsetCursor();
  }
}

void DisplayView::mousePressEvent(QMouseEvent* e) {
  QPoint at = to_client(e->position().toPoint());
  if (e->button() == Qt::LeftButton) host_.post({HostMessage::kButtonDown, 0, at.x(), at.y()});
  if (e->button() == Qt::RightButton) host_.post({HostMessage::kButtonDown, 1, at.x(), at.y()});
}

void DisplayView::mouseReleaseEvent(QMouseEvent* e) {
  QPoint at = to_client(e->position().toPoint());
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
  QPoint at = to_client(e->position().toPoint());
  for (int i = 0; i < 2; ++i) {
    host_.post({HostMessage::kButtonDown, 0, at.x(), at.y()});
    host_.post({HostMessage::kClickMarker, 0, 0, 0});
    host_.post({HostMessage::kButtonUp, 0, at.x(), at.y()});
    host_.post({HostMessage::kClickMarker, 0, 0, 0});
  }
}

void DisplayView::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  front_end().fast_forward = 0;  // its keys' release goes to another window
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

  // Beside the machine's menu: the disk menu and the host's own commands.
  install_disk_menu(*this);
  QMenu* view = bar->addMenu(host_menu_title());
  view->setObjectName("host_menu");
  add_host(view, pause_item(), kCmdPause, kPauseShortcut, true);
  QAction* ff = view->addAction(fast_forward_item());
  ff->setShortcut(QKeySequence("Ctrl+Alt+Space"));
  ff->setEnabled(false);  // held, not chosen: the display view takes the keys
  add_host(view, "screenshot", kCmdScreenshot, kScreenshotShortcut, false);
  view->addSeparator();
  add_host(view, full_screen_item(), kCmdFullScreen, kFullScreenShortcut, true);
  add_host(view, smooth_item(), kCmdSmooth, nullptr, true);
  view->addSeparator();
  add_host(view, debug_window_item(), kCmdDebugWindow, kDebugWindowShortcut, true);
  add_host(view, status_panel_item(), kCmdStatusPanel, nullptr, true)->setChecked(true);
  view->addSeparator();
  add_host(view, quit_item(), kCmdQuit, kQuitShortcut, false);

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

QAction* CKoruDlg::add_host(QMenu* menu, const QString& text, int command, const char* shortcut, bool checkable) {
  QAction* a = menu->addAction(text);
  a->setData(command);
  a->setCheckable(checkable);
  if (shortcut) {
    a->setShortcut(QKeySequence(shortcut));
    a->setShortcutContext(Qt::ApplicationShortcut);
    addAction(a);  // the shortcut works with the menu bar hidden (full screen) too
  }
  connect(a, &QAction::triggered, this, [this, command] { this->command(command); });
  // The screenshot keeps its place in the machine's menu: this entry only adds the key.
  if (!actions_.count(command)) actions_[command] = a;
  return a;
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
    case kCmdScreenshot: take_screenshot(); break;
    case kCmdPause:
      front_end().paused = front_end().paused ? 0 : 1;
      if (QAction* a = action(kCmdPause)) a->setChecked(front_end().paused != 0);
      view_->set_banner(front_end().paused ? paused_banner() : QString());
      break;
    case kCmdFullScreen: set_full_screen(!isFullScreen()); break;
    case kCmdSmooth:
      view_->set_smooth(!view_->smooth());
      if (QAction* a = action(kCmdSmooth)) a->setChecked(view_->smooth());
      break;
    case kCmdDebugWindow: toggle_window(host_.info_window(), kCmdDebugWindow); break;
    case kCmdStatusPanel: toggle_window(host_.panel(), kCmdStatusPanel); break;
    case kCmdQuit: close(); break;
    default: break;
  }
}

void CKoruDlg::toggle_window(QWidget* window, int command) {
  if (!window) return;
  window->setVisible(!window->isVisible());
  if (QAction* a = action(command)) a->setChecked(window->isVisible());
}

void CKoruDlg::open_help() {
  QString page = manual_page();
  if (!page.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(page));
}

void CKoruDlg::take_screenshot() {
  std::string path = save_screenshot();
  StatusPanel* panel = host_.panel();
  if (!panel) return;
  panel->show_note(path.empty() ? screenshot_failed(last_screenshot_) : screenshot_saved(qstr(path)));
}

void CKoruDlg::set_full_screen(bool on) {
  menuBar()->setVisible(!on);
  if (on) {
    showFullScreen();
  } else {
    showNormal();
    resize(window_size_for_client(client_.width(), client_.height()));
  }
  if (QAction* a = action(kCmdFullScreen)) a->setChecked(on);
  view_->setFocus();
}

QSize CKoruDlg::window_size_for_client(int32_t cw, int32_t ch) const {
  return QSize(cw, ch + menuBar()->sizeHint().height());
}

void CKoruDlg::fit_client(int32_t client_width, int32_t client_height, bool full_screen) {
  QSize client(client_width, client_height);
  bool changed = client != client_;
  client_ = client;
  view_->set_client_size(client);
  if (full_screen) {
    if (!isFullScreen()) set_full_screen(true);
    return;
  }
  // A new screen size shows at its own size; a window the user sized or made full screen
  // keeps its size, and the picture is scaled into it.
  if (changed && !isFullScreen() && !isMaximized()) resize(window_size_for_client(client_width, client_height));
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

bool CKoruDlg::insert_dropped_image(const std::string& path) { return insert_user_image(*this, 0, path, false); }

bool CKoruDlg::save_window_picture(const std::string& path) {
  QImage shot = view_->grab().toImage();
  return shot.save(qstr(path), "PNG");
}

std::string CKoruDlg::save_screenshot() {
  const ProgramPaths& paths = program_paths();
  // Beside the settings in a start folder of KORU's, else in KORU's data folder.
  QDir folder = paths.data_folder.empty() ? QFileInfo(qstr(config_path(paths.config_name, paths))).absoluteDir()
                                          : QDir(qstr(paths.data_folder));
  QString name = "koru-" + QDateTime::currentDateTime().toString("yyyyMMdd-hhmmss-zzz") + ".png";
  QString path = folder.filePath(name);
  last_screenshot_ = path;
  if (!view_->picture().save(path, "PNG")) return {};
  return path.toStdString();
}

}  // namespace koru
