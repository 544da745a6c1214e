#pragma once
// The front end's own texts (those the machine's menus and dialogs do not have): what the
// window says when the debugger has the terminal, why an image or a ROM cannot be used,
// the disk menu and the host shortcuts. Each goes through Qt's translation.

#include <QString>
#include <string>

namespace koru {

QString debugger_banner();
QString disk_caption();
QString unusable_image_text(const std::string& path, const std::string& problem);

}  // namespace koru
