// The front end's own texts.

#include "host/qt/ui_texts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QStringList>
#include <QTranslator>

namespace koru {

// The compiled translations, built into the program (translations_data.cpp).
extern const unsigned char koru_en_qm[];
// The arrays are declared without a bound, so their lengths have to come with them for
// QTranslator::load().
extern const std::size_t koru_en_qm_size;
extern const unsigned char koru_ja_qm[];
extern const std::size_t koru_ja_qm_size;

namespace {

// The context "koru" must match the one in the compiled translations. A text without a translation
// comes back as it was given.
QString tr(const char* text) { return QCoreApplication::translate("koru", text); }

QString q(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The translator now installed, owned here; null when there is none.
QTranslator* g_installed = nullptr;

}  // namespace

QSettings& desktop_settings() {
  static QSettings settings(QSettings::IniFormat, QSettings::UserScope, "koru", "desktop");
  return settings;
}

QString chosen_language() {
  // Only "ja" and "en" count. A missing or other value gives an empty string, which
  // install_translation() takes as the system's language.
  QString l = desktop_settings().value("language").toString();
  return l == "ja" || l == "en" ? l : QString();
}

void choose_language(const QString& language) {
  desktop_settings().setValue("language", language);
  // Writes the choice to the file at once instead of at some later moment.
  desktop_settings().sync();
}

// The translator is taken out of the application before it is deleted, and the null pointer makes
// a second call harmless.
void remove_translation() {
  if (!g_installed) return;
  QCoreApplication::removeTranslator(g_installed);
  delete g_installed;
  g_installed = nullptr;
}

// Returns the language chosen, "ja" or "en" when the argument is empty, even if its data did not
// load. The earlier translator is removed first, so that two never answer at once.
QString install_translation(const QString& language) {
  QString shown = language;
  if (shown.isEmpty()) shown = QLocale::system().language() == QLocale::Japanese ? "ja" : "en";
  remove_translation();
  auto* t = new QTranslator;
  const unsigned char* data = shown == "ja" ? koru_ja_qm : koru_en_qm;
  std::size_t size = shown == "ja" ? koru_ja_qm_size : koru_en_qm_size;
  // QTranslator does not copy this data and reads from it as long as it lives, which works because
  // the arrays last as long as the program.
  if (t->load(data, static_cast<int>(size))) {
    QCoreApplication::installTranslator(t);
    g_installed = t;
  } else {
    delete t;
  }
  return shown;
}

// A string_view need not end in a zero byte, and translate() wants a C string, hence the copy.
QString ui(std::string_view text) { return QCoreApplication::translate("koru", std::string(text).c_str()); }

QString debugger_banner() {
  return tr(
      "The debugger has the terminal KORU was started from.\n"
      "Type g there to run the machine, ? for its commands, exit to leave it.");
}

QString disk_caption() { return tr("Disk image"); }

QString unusable_image_text(const std::string& path, const std::string& problem) {
  // Both values go into one arg() call, which replaces them in a single pass. With two calls, a
  // path such as "/disks/100%2.xdf" would have its own "%2" filled in with the problem.
  return tr("The disk image\n%1\ncannot be used: %2.").arg(q(path), q(problem));
}

QString searched_folders_text(const QStringList& folders) {
  return tr("Looked for in:\n%1\n\nChoose the file to copy it into KORU's folder.").arg(folders.join('\n'));
}
QString choose_file_button() { return tr("Choose the file..."); }
QString choose_rom_title() { return tr("The ROM image"); }
QString screenshot_saved(const QString& path) { return tr("Screenshot saved: %1").arg(path); }
QString screenshot_failed(const QString& path) { return tr("The screenshot could not be saved: %1").arg(path); }

// The ampersand marks the letter that opens the menu with Alt, so a translation needs one too.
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
QString language_title() { return tr("Language (at the next start)"); }
QString automatic_item() { return tr("Automatic"); }
QString latency_title() { return tr("Sound latency (FMLATE)"); }
QString latency_note() { return tr("how far the loudspeaker is behind the machine"); }
QString not_on_linux_note() {
  return tr("DirectDraw and the NT/2000 note are of Windows: the setting is kept in the file, and means nothing here.");
}

// Looks for the manual in the language of the default QLocale first and in the other one second.
// The result is empty when no folder has either.
QString manual_page() {
  QString exe = QCoreApplication::applicationDirPath();
  bool japanese = QLocale().language() == QLocale::Japanese;
  QStringList names =
      japanese ? QStringList{"manual.ja.html", "manual.en.html"} : QStringList{"manual.en.html", "manual.ja.html"};
  // The build puts the manual beside the program; an install puts it under share/doc.
  for (const QString& folder : {exe + "/doc", exe + "/../share/doc/koru", QString(KORU_DOC_DIR)}) {
    // The folder comes before the language: a manual in the other language beside the program wins
    // over one in the preferred language under share/doc.
    for (const QString& name : names) {
      QFileInfo page(folder + "/" + name);
      // The canonical path has the ".." of the install folder and any symbolic links resolved.
      if (page.isFile()) return page.canonicalFilePath();
    }
  }
  return {};
}
QString paused_banner() { return tr("Paused (Ctrl+Alt+P goes on)"); }

}  // namespace koru
