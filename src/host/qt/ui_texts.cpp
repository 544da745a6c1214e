// The front end's own texts.

#include "host/qt/ui_texts.h"

#include <QCoreApplication>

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

}  // namespace koru
