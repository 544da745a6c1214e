#pragma once
// The window's saved states: the "state" menu with ten slots per disk image to save into
// and to load from, each shown with a small picture of its screen and the date it was
// saved, and the undo of the last load. Quick keys, on the host's own Ctrl+Alt: Ctrl+Alt+1
// ... Ctrl+Alt+0 load slots 1-10, Ctrl+Alt+Shift+1 ... Ctrl+Alt+Shift+0 save them,
// Ctrl+Alt+Z undoes the last load. The files live in
// $XDG_DATA_HOME/koru/states (~/.local/share/koru/states), named after the image in
// floppy drive 0: "IMAGE.N.kst".

#include <string>

namespace koru {

class CKoruDlg;
class QtHost;

inline constexpr int kStateSlots = 10;

// Adds the menu to the window's menu bar.
void install_state_menu(CKoruDlg& window, QtHost& host);

// The folder of the slot files, and the file of `slot` (1-10) for the image `image` (a
// path; only its file name counts, "no-disk" when empty).
std::string state_folder();
std::string state_slot_path(const std::string& image, int slot);

}  // namespace koru
