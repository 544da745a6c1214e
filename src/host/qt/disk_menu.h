#pragma once
// The disk menu beside the machine's own: for each drive, insert (the file dialog opens in
// the folder last used), eject and the images used recently; and the one way an image
// the user gives (chosen, dropped or picked from the list) reaches a drive: checked
// first, with a message box when it is no disk image.

#include <QString>
#include <QStringList>
#include <string>

class QMenu;

namespace koru {

class CKoruDlg;

// Adds the disk menu to the window's menu bar.
void install_disk_menu(CKoruDlg& window);

// Puts the image into the drive when it is a disk image, and remembers it (recent list,
// last folder); otherwise a message box says why and the drive is left as it is. True
// when the image went in.
bool insert_user_image(CKoruDlg& window, int drive, const std::string& path, bool read_only);

// The images used recently, the latest first (at most kMostRecentImages), and the folder
// the last one came from (empty before any).
inline constexpr int kMostRecentImages = 8;
QStringList recent_images();
QString last_image_folder();
void remember_image(const QString& path);

}  // namespace koru
