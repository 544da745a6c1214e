#pragma once
// The main window (CKoruDlg): the emulated screen and the menu of machine commands.

#include <QImage>
#include <QMainWindow>
#include <QWidget>
#include <cstdint>
#include <map>
#include <string>

class QAction;
class QPainter;

namespace koru {

class QtHost;

// The menu's command numbers.
enum Command : int {
  kCmdReset = 1,
  kCmdAcPlug = 2,
  kCmdConsole = 1000,
  kCmdNmi = 32772,
  kCmdOption = 32789,
  kCmdPower = 32818,
  kCmdInformation = 32819,
  kCmdHelp = 32820,
  kCmdScreenshot = 32821,  // ours: a PNG of the emulated screen beside the configuration file
  // The host menu's commands (ours).
  kCmdPause = 40001,
  kCmdFullScreen = 40002,
  kCmdSmooth = 40003,
  kCmdDebugWindow = 40004,
  kCmdStatusPanel = 40005,
  kCmdQuit = 40006,
};

// The host shortcuts: Ctrl+Alt with a letter, which no X68000 key needs (Alt is no key of
// the machine). Ctrl+Alt+Space held runs the machine as fast as the host allows.
inline constexpr const char* kPauseShortcut = "Ctrl+Alt+P";
inline constexpr const char* kScreenshotShortcut = "Ctrl+Alt+S";
inline constexpr const char* kFullScreenShortcut = "Ctrl+Alt+F";
inline constexpr const char* kDebugWindowShortcut = "Ctrl+Alt+D";
inline constexpr const char* kQuitShortcut = "Ctrl+Alt+Q";

inline constexpr const char* kInitialTitle = "KORU v211";

// The client area: the frame buffer's picture at the client size the window-size mode
// gives it, scaled into the view keeping that shape: by whole multiples with repeated
// pixels, or (smooth) to the largest size that fits, blended; black around it.
class DisplayView : public QWidget {
 public:
  DisplayView(QtHost& host, QWidget* parent);

  // Points the view at the picture (width x height at the frame buffer's picture origin)
  // and the size it is shown at.
  void set_picture(const uint16_t* origin, int32_t pitch_bytes, int32_t width, int32_t height, bool format16,
                   int32_t client_width, int32_t client_height);
  // Repaints the window rows that show picture lines top..bottom.
  void invalidate_lines(int32_t top, int32_t bottom, int32_t v_scale);
  // Where the client area is drawn in the view, and a view position as a client one.
  QRect client_rect() const;
  void set_client_size(QSize client) {
    client_ = client;
    update();
  }
  QPoint to_client(QPoint at) const;
  void set_smooth(bool smooth) {
    smooth_ = smooth;
    update();
  }
  bool smooth() const { return smooth_; }
  QSize sizeHint() const override { return client_; }
  const QImage& picture() const { return picture_; }
  // A line of text over the picture (the debugger waiting on the terminal); empty: none.
  void set_banner(const QString& text);
  void show_banner(bool shown);
  QString banner() const { return banner_shown_ ? banner_ : QString(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool focusNextPrevChild(bool) override { return false; }  // Tab is a key of the machine

 private:
  void paint_banner(QPainter& p);

  QtHost& host_;
  QImage picture_;
  QSize client_{768, 512};
  QString banner_;
  bool banner_shown_ = false;
  bool smooth_ = false;
};

class CKoruDlg : public QMainWindow {
 public:
  explicit CKoruDlg(QtHost& host);

  QAction* action(int command) const;
  // Runs a menu command (between frame slices: the loop pumps the events that bring it).
  void command(int command);
  DisplayView* view() const { return view_; }

  // A new client size from the emulated screen: the window takes it (unless full screen);
  // the user may resize the window afterwards.
  void fit_client(int32_t client_width, int32_t client_height, bool full_screen);
  // Full screen (no title, menu or frame) or back to the window.
  void set_full_screen(bool on);
  QtHost& host() { return host_; }
  // The screenshot command: the PNG's path in the status panel's note.
  void take_screenshot();
  // The window's size for a client area of cw x ch: the menu bar above it.
  QSize window_size_for_client(int32_t cw, int32_t ch) const;

  // Saves the window's picture as a PNG; false when it could not be written.
  bool save_window_picture(const std::string& path);
  // Saves the emulated screen (unscaled) as a PNG beside the configuration file; returns
  // its path, empty when it could not be written.
  std::string save_screenshot();
  // A disk image dropped on the window goes into drive 0, as the panel's insert puts it.
  bool insert_dropped_image(const std::string& path);

  // After the machine has ended the window may really close.
  void allow_close() { closing_ = true; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void add(QMenu* menu, const char* text, int command);
  void add(QMenuBar* bar, const char* text, int command);
  QAction* add_host(QMenu* menu, const QString& text, int command, const char* shortcut, bool checkable);
  // Shows the window when hidden, else hides it; the command's entry is checked while it shows.
  void toggle_window(QWidget* window, int command);
  void open_help();

  QtHost& host_;
  DisplayView* view_;
  std::map<int, QAction*> actions_;
  QSize client_;
  QString last_screenshot_;
  bool closing_ = false;
};

}  // namespace koru
