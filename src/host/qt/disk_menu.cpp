// The disk menu, the recent images and the checked insertion of a user's image.

#include "host/qt/disk_menu.h"

#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include "host/qt/koru_window.h"
#include "host/qt/qt_host.h"
#include "host/qt/status_panel.h"
#include "host/qt/ui_texts.h"
#include "machine/machine_state.h"
#include "storage/disk_image.h"

namespace koru {
namespace {

// Builds one submenu for each floppy drive and rebuilds it whenever it is about to open, so the
// eject state and the recent images are current. A recent entry goes through insert_user_image,
// which checks the file, hands it to the drive and calls remember_image only when the drive then
// holds something. remember_image writes the list to the desktop settings, and the next rebuild
// reads it back from there.
void fill_drive_menu(CKoruDlg& window, QMenu* menu, int drive) {
  menu->clear();
  QAction* insert = menu->addAction(insert_item());
  QObject::connect(insert, &QAction::triggered, &window, [&window, drive] {
    if (window.host().panel()) window.host().panel()->choose_image(drive);
  });
  QAction* eject = menu->addAction(eject_item());
  eject->setEnabled(machine.floppy[drive].presence != 0);
  QObject::connect(eject, &QAction::triggered, &window, [&window, drive] {
    eject_image(drive);
    window.host().refresh_panel();
  });
  menu->addSeparator();
  QStringList recent = recent_images();
  if (recent.isEmpty()) menu->addAction(no_recent_item())->setEnabled(false);
  for (const QString& path : recent) {
    QAction* a = menu->addAction(QFileInfo(path).fileName());
    a->setToolTip(path);
    a->setData(path);
    // The lambda keeps its own copy of the path, because the list it came from is gone by the time
    // an entry is clicked.
    QObject::connect(a, &QAction::triggered, &window,
                     [&window, drive, path] { insert_user_image(window, drive, path.toStdString(), false); });
  }
}

}  // namespace

QStringList recent_images() { return desktop_settings().value("recent_images").toStringList(); }

QString last_image_folder() { return desktop_settings().value("last_image_folder").toString(); }

void remember_image(const QString& path) {
  // Stored as an absolute path, so that a file named relatively still matches its earlier entry.
  QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList recent = recent_images();
  // Taking the old entry out first moves a repeated image to the front instead of listing it
  // twice: A, B, C becomes C, A, B when C is used again.
  recent.removeAll(absolute);
  recent.prepend(absolute);
  while (recent.size() > kMostRecentImages) recent.removeLast();
  desktop_settings().setValue("recent_images", recent);
  desktop_settings().setValue("last_image_folder", QFileInfo(absolute).absolutePath());
  desktop_settings().sync();
}

bool insert_user_image(CKoruDlg& window, int drive, const std::string& path, bool read_only) {
  std::string problem = disk_image_problem(path);
  if (!problem.empty()) {
    window.host().tell_unusable_image(path, problem);
    return false;
  }
  apply_chosen_image(drive, path, read_only);
  window.host().refresh_panel();
  // The drive itself shows whether the image went in; if it is empty, the path stays out of the
  // recent list.
  if (machine.floppy[drive].presence == 0) return false;
  remember_image(qstr(path));
  return true;
}

void install_disk_menu(CKoruDlg& window) {
  QMenu* disk = window.menuBar()->addMenu(disk_menu_title());
  disk->setObjectName("disk_menu");
  for (int d = 0; d < kFloppyDrives; ++d) {
    QMenu* drive = disk->addMenu(drive_menu_title(d));
    drive->setObjectName(QString("drive_menu%1").arg(d));
    fill_drive_menu(window, drive, d);
    QObject::connect(drive, &QMenu::aboutToShow, &window, [&window, drive, d] { fill_drive_menu(window, drive, d); });
  }
}

}  // namespace koru
