#pragma once
// The front end's own texts (those the machine's menus and dialogs do not have): what the
// window says when the debugger has the terminal, why an image or a ROM cannot be used,
// the disk menu and the host shortcuts. Each goes through Qt's translation.

#include <QString>
#include <QStringList>
#include <string>
#include <string_view>

class QSettings;

namespace koru {

// The desktop's own memory ($XDG_CONFIG_HOME/koru/desktop.ini: the language, the recent
// images), apart from the machine's settings file.
QSettings& desktop_settings();

// The language of the windows: "ja" or "en" as chosen on the settings sheet, "" for the
// locale's (Japanese under a Japanese locale, else English). Kept in the desktop's own
// settings, apart from the machine's file; it takes effect at the next start.
QString chosen_language();
void choose_language(const QString& language);
// Loads the translation of `language` ("ja" or "en"; "" the locale's) into the
// application; returns the language shown.
QString install_translation(const QString& language);
// Back to the texts as written (the tests).
void remove_translation();
// A text of the machine's (its Japanese menus, labels and messages) in the language shown.
QString ui(std::string_view text);

QString debugger_banner();
QString disk_caption();
QString unusable_image_text(const std::string& path, const std::string& problem);
QString searched_folders_text(const QStringList& folders);
QString choose_file_button();
QString choose_rom_title();
QString screenshot_saved(const QString& path);
QString screenshot_failed(const QString& path);
// The disk menu.
QString disk_menu_title();
QString drive_menu_title(int drive);
QString insert_item();
QString eject_item();
QString no_recent_item();
// The host menu and its shortcuts.
QString host_menu_title();
QString pause_item();
QString fast_forward_item();
QString full_screen_item();
QString smooth_item();
QString debug_window_item();
QString quit_item();
QString status_panel_item();
// The manual's page for the user's language (installed, or beside the program), empty
// when none is found.
QString manual_page();
QString paused_banner();
// The settings sheet's additions.
inline constexpr int kLeastLatencyMs = 20;
inline constexpr int kMostLatencyMs = 1000;
QString latency_title();
QString latency_note();
QString not_on_linux_note();
QString language_title();
QString automatic_item();

}  // namespace koru
