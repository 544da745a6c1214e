// The desktop host's services: its windows, events, clocks and timers, title and panels,
// sound, and the Qt dialogs of the machine's questions.

#include "host/qt/qt_host.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputMethod>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <thread>

#include "app/koru_dlg.h"
#include "app/perf_meter.h"
#include "host/midi/host_midi.h"
#include "host/qt/guard_dialog.h"
#include "host/qt/info_windows.h"
#include "host/qt/input_router.h"
#include "host/qt/koru_window.h"
#include "host/qt/pixel_format.h"
#include "host/qt/settings_sheet.h"
#include "host/qt/status_panel.h"
#include "host/qt/ui_texts.h"
#include "host/sdl/sdl_audio.h"
#include "host/sdl/sdl_joysticks.h"
#include "host/stop_signals.h"
#include "machine/machine_state.h"
#include "video/video_output.h"

namespace koru {
namespace {

// The host keyboard's layout: KORU_KEYBOARD=jis or us when set, else a Japanese input
// locale means a JIS keyboard.
KeyLayout detect_layout() {
  QByteArray forced = qgetenv("KORU_KEYBOARD").toLower();
  if (forced == "jis") return KeyLayout::kJis;
  if (forced == "us") return KeyLayout::kUs;
  QLocale locale = QGuiApplication::inputMethod() ? QGuiApplication::inputMethod()->locale() : QLocale::system();
  return locale.language() == QLocale::Japanese ? KeyLayout::kJis : KeyLayout::kUs;
}

QMessageBox::Icon box_icon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation: return QMessageBox::Information;
    case MessageIcon::kWarning: return QMessageBox::Warning;
    case MessageIcon::kError: return QMessageBox::Critical;
    case MessageIcon::kQuestion: return QMessageBox::Question;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void QtHost::catch_termination(bool with_console) {
  catch_stop_signal(SIGTERM, false);
  catch_stop_signal(SIGHUP, false);
  // With the debugger on the terminal, Ctrl-C stops the run and gives it its prompt back.
  catch_stop_signal(SIGINT, with_console);
}

void QtHost::serve_termination() {
  if (g_interrupted) {
    g_interrupted = 0;
    main_dialog().stop_request = 1;
  }
  if (!g_terminating || !window_) return;
  g_terminating = 0;
  // A dialog open at the time is cancelled first, so that its own loop ends.
  for (int i = 0; i < 8 && QApplication::activeModalWidget(); ++i) QApplication::activeModalWidget()->close();
  window_->close();  // the close box: "AC plug"
}

QtHost::QtHost() : layout_(detect_layout()) {}

QtHost::~QtHost() = default;

void QtHost::open_windows(bool full_screen) {
  window_ = std::make_unique<CKoruDlg>(*this);
  // Signals are served by the loop's pump, and by this timer while a dialog has a loop of
  // its own.
  auto* signal_timer = new QTimer(window_.get());
  QObject::connect(signal_timer, &QTimer::timeout, window_.get(), [this] { serve_termination(); });
  signal_timer->start(100);
  info_ = std::make_unique<InfoWindow>();
  panel_ = std::make_unique<StatusPanel>(*window_);
  panel_->refresh();
  // The usable screen for the window-size mode that fills it: the screen less the menu.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = screen->availableGeometry();
    VideoOutput& o = video_output();
    o.screen_width = r.width();
    o.screen_height = r.height() - window_->window_size_for_client(0, 0).height();
  }
  if (QScreen* screen = QGuiApplication::primaryScreen()) choose_pixel_format(screen->depth());
  setup_frame_buffer(machine.options.sel15bpp == 0);
  window_->show();
  if (full_screen) window_->set_full_screen(true);
  init_directdraw();
  // The panel below the main window, the information window beside it.
  panel_->move(window_->geometry().left(), window_->frameGeometry().bottom() + 8);
  panel_->show();
  // The debug information window opens from the host menu.
  info_->move(window_->frameGeometry().right() + 8, window_->geometry().top());
  window_->raise();
  window_->activateWindow();
}

void QtHost::enable_console() {
  console_ = std::make_unique<TerminalConsole>([] { QCoreApplication::processEvents(QEventLoop::AllEvents); });
}

bool QtHost::pump_events() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  serve_termination();
  deliver_messages();
  return !quit_;
}

void QtHost::deliver_messages() {
  while (!messages_.empty()) {
    HostMessage m = messages_.front();
    messages_.pop_front();
    // The rest waits for the next pass: the machine runs a frame first.
    if (m.kind == HostMessage::kClickMarker) return;
    route_message(m);
  }
}

bool QtHost::main_window_has_focus() { return window_ && QGuiApplication::focusWindow() == window_->windowHandle(); }

void QtHost::sleep_ms(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t QtHost::millis() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint64_t QtHost::performance_counter() {
  using namespace std::chrono;
  return static_cast<uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

bool QtHost::frame_completed() {
  ++frames_completed_;
  if (observer_ && !observer_->frame_completed()) return false;
  return frame_limit_ == 0 || frames_completed_ < frame_limit_;
}

void QtHost::prepare_surface() {
  VideoOutput& o = video_output();
  o.resize_pending = 1;
}

void QtHost::draw_frame() {
  if (!window_) return;
  meter_start(kMeterGen);
  bool changed = draw_frame_composition();
  meter_stop(kMeterGen);
  VideoOutput& o = video_output();
  if (!o.ready) return;
  DisplayView* view = window_->view();
  view->set_picture(picture_row(o, 0), kFramePitchBytes, o.width, o.height, o.format16 != 0, o.client_width,
                    o.client_height);
  if (changed || o.resize_pending) {
    o.resize_pending = 0;
    // The screen-filling size shows full screen. This host has no list of display modes
    // to switch to (AUTOSIZE), so that size is the usable screen's.
    window_->fit_client(o.client_width, o.client_height, machine.options.crt == 3);
    view->update();
    return;
  }
  view->invalidate_lines(o.dirty_top, o.dirty_bottom, o.v_scale);
}

void QtHost::set_title(std::string_view title) {
  if (window_) window_->setWindowTitle(qstr(title));
}

void QtHost::set_info_text(int line, std::string_view text) {
  if (info_) info_->set_line(line, qstr(text));
}

void QtHost::refresh_panel() {
  if (panel_) panel_->refresh();
}

void QtHost::message_box(std::string_view text, std::string_view caption, MessageIcon icon) {
  // The machine's messages in the language shown (a text with a name in it stays as it is).
  QMessageBox box(box_icon(icon), ui(caption), ui(text), QMessageBox::Ok, window_.get());
  box.exec();
}

GuardAnswer QtHost::ask_write_guard(int, std::string_view text) { return ask_guard_question(text, window_.get()); }

std::string QtHost::offer_missing_file(std::string_view text, std::string_view caption,
                                       const std::vector<std::string>& folders) {
  QStringList shown;
  for (const std::string& f : folders) shown << qstr(f);
  QMessageBox box(QMessageBox::Information, ui(caption), ui(text), QMessageBox::Close, window_.get());
  box.setObjectName("missing_file");
  box.setInformativeText(searched_folders_text(shown));
  QPushButton* choose = box.addButton(choose_file_button(), QMessageBox::AcceptRole);
  choose->setObjectName("choose");
  box.exec();
  if (box.clickedButton() != choose) return {};
  QString path = QFileDialog::getOpenFileName(window_.get(), choose_rom_title(), QDir::homePath(), QString(), nullptr,
                                              QFileDialog::DontUseNativeDialog);
  return path.toStdString();
}

void QtHost::raise_main_window() {
  g_interrupted = 0;  // a Ctrl-C typed at the debugger's prompt is not meant for the run
  if (!window_) return;
  window_->view()->show_banner(false);  // the machine runs: the debugger waits no more
  window_->raise();
  window_->activateWindow();
}

void QtHost::focus_console() {
  if (window_) window_->view()->show_banner(true);
}

void QtHost::tell_unusable_image(const std::string& path, const std::string& problem) {
  message_box(unusable_image_text(path, problem).toStdString(), disk_caption().toStdString(), MessageIcon::kWarning);
}

LocalTime QtHost::local_time() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

KeyboardType QtHost::keyboard_type() {
  // Windows reports a Japanese keyboard as type 7 with a subtype above 1.
  if (layout_ == KeyLayout::kJis) return {7, 2, 12};
  return {};
}

GlyphRasteriser* QtHost::glyph_rasteriser() {
  if (!glyphs_) glyphs_ = std::make_unique<FreeTypeGlyphs>();
  return glyphs_.get();
}

void QtHost::show_notice(std::string_view text) {
  if (!notice_) {
    notice_ = std::make_unique<QLabel>();
    notice_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    notice_->setMargin(16);
    notice_->setFrameStyle(QFrame::Panel | QFrame::Raised);
  }
  notice_->setText(qstr(text));
  notice_->adjustSize();
  notice_->show();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtHost::hide_notice() {
  if (notice_) notice_->hide();
}

void QtHost::show_settings() {
  CMyPropertySheet sheet(*this, window_.get());
  if (sheet.exec() == QDialog::Accepted) init_directdraw();
}

void QtHost::init_directdraw() {
  // DirectDraw is a Windows service this host does not have: asked for, it is reported
  // missing, and the window goes on without it.
  if (machine.options.ddraw) message_box("DirectDrawが使用出来ません。", "DirectDraw", MessageIcon::kInformation);
}

JoystickHost* QtHost::joysticks() { return sdl_joysticks(); }

SdlJoysticks* QtHost::sdl_joysticks() {
  if (!joysticks_) joysticks_ = std::make_unique<SdlJoysticks>();
  return joysticks_.get();
}

MidiPort* QtHost::midi_port() {
  if (!midi_) midi_ = std::make_unique<HostMidi>([] { return machine.options.midiport.str(); });
  return midi_.get();
}

void QtHost::audio_frames(const int16_t* frames, size_t count, uint32_t rate) {
  if (observer_) observer_->audio_frames(frames, count, rate);
  if (!audio_) audio_ = std::make_unique<SdlAudio>();
  const Options& o = machine.options;
  if (audio_->play(frames, count, rate, static_cast<uint32_t>(o.fmlate), static_cast<uint32_t>(o.fmbetw))) {
    std::fprintf(stderr, "koru: no sound output (%s); the machine runs silently\n", audio_->error().c_str());
  }
}

bool QtHost::play_wave(const uint8_t* image, size_t bytes) {
  if (!wave_) wave_ = std::make_unique<SdlWave>();
  return wave_->play(image, bytes);
}

void QtHost::stop_wave() {
  if (wave_) wave_->stop();
}

}  // namespace koru
