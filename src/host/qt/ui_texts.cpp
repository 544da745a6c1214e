// The front end's own texts.

#include "host/qt/ui_texts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

namespace koru {
namespace {

QString tr(const char* text) { return QCoreApplication::translate("koru", text); }

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QString debugger_banner() {
  return tr(
      "The debugger has the terminal KORU was started from.\n"
      "Type g there to run the machine, ? for its commands, exit to leave it.");
}

QString disk_caption() { return tr("Disk image"); }

QString unusable_image_text(const std::string& path, const std::string& problem) {
  return tr("The disk image\n%1\ncannot be used: %2.").arg(q(path), q(problem));
}

QString searched_folders_text(const QStringList& folders) {
  return tr("Looked for in:\n%1\n\nChoose the file to copy it into KORU's folder.").arg(folders.join('\n'));
}
QString choose_file_button() { return tr("Choose the file..."); }
QString choose_rom_title() { return tr("The ROM image"); }
QString screenshot_saved(const QString& path) { return tr("Screenshot saved: %1").arg(path); }
QString screenshot_failed(const QString& path) { return tr("The screenshot could not be saved: %1").arg(path); }

QString disk_menu_title() { return tr("&Disk"); }
QString drive_menu_title(int drive) { return tr("Drive %1").arg(drive); }
QString insert_item() { return tr("Insert..."); }
QString eject_item() { return tr("Eject"); }
QString no_recent_item() { return tr("(no recent images)"); }

QString host_menu_title() { return tr("&View"); }
QString pause_item() { return tr("Pause"); }
QString fast_forward_item() { return tr("Fast forward (while held)"); }
QString full_screen_item() { return tr("Full screen"); }
QString smooth_item() { return tr("Smooth scaling"); }
QString debug_window_item() { return tr("Debug information window"); }
QString quit_item() { return tr("Quit"); }
QString status_panel_item() { return tr("Status panel"); }
QString latency_title() { return tr("Sound latency (FMLATE)"); }
QString latency_note() { return tr("how far the loudspeaker is behind the machine"); }
QString not_on_linux_note() {
  return tr("DirectDraw and the NT/2000 note are of Windows: the setting is kept in the file, and means nothing here.");
}

QString manual_page() {
  QString exe = QCoreApplication::applicationDirPath();
  bool japanese = QLocale().language() == QLocale::Japanese;
  QStringList names =
      japanese ? QStringList{"manual.ja.html", "manual.en.html"} : QStringList{"manual.en.html", "manual.ja.html"};
  // The build puts the manual beside the program; an install puts it under share/doc.
  for (const QString& folder : {exe + "/doc", exe + "/../share/doc/koru", QString(KORU_DOC_DIR)}) {
    for (const QString& name : names) {
      QFileInfo page(folder + "/" + name);
      if (page.isFile()) return page.canonicalFilePath();
    }
  }
  return {};
}
QString paused_banner() { return tr("Paused (Ctrl+Alt+P goes on)"); }

}  // namespace koru
