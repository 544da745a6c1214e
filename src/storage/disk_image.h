#pragma once
// The disk image files behind the floppy drives and the hard-disk units: which file a
// disk call opens, inserting and ejecting floppy images, and the expansion of DIM images
// into a raw copy. Images are never held open: every call opens its file and closes it
// again, so a write reaches the file at once and a change made by another program is
// seen by the next call.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/startup_log.h"

namespace koru {

// Geometry of a floppy image, indexed by media_type & 3.
struct DiskGeometry {
  int32_t sectors;         // per track
  int32_t sector_size;     // bytes
  int32_t track_bytes;     // sectors x sector_size
  int32_t dim_last_track;  // last track a DIM image of this type holds at least
};
extern const DiskGeometry kDiskGeometry[4];

inline constexpr uint32_t kUnitClassHardDisk = 0x8;
inline constexpr int32_t kTemporaryImage = 0x80;  // media_type: image_path is our raw copy
inline constexpr const char* kNoDisk = "no disk";
inline constexpr int kHardDiskUnits = 16;
// Every record of a hard-disk image is 256 bytes.
inline constexpr int kHdRecordSize = 256;

// The open file of a unit word (bits 12-15 the class, bits 8-11 the unit), or none.
// Hard disks (class 8): "hdU.hdf", else the old name "hdU.xdf" (with the rename notice
// once per program run). Floppies: the drive's image_path; a drive whose file no longer
// opens with `mode` becomes empty.
FilePtr open_unit_image(uint32_t unit, const char* mode);
// Floppy units (class 9) only, without emptying the drive when the file does not open.
FilePtr open_floppy_image(uint32_t unit, const char* mode);
bool unit_present(uint32_t unit);
// -1 no floppy image (and every hard-disk unit), 1 the file cannot be written, 0 writable.
int floppy_protection(uint32_t unit);

// Puts the image at `path` into the drive (a DIM image is expanded into a temporary raw
// copy). When the file cannot be used the drive is left empty and false returned, with
// the reason in `why` when given.
bool insert_image(int drive, std::string_view path, std::string* why = nullptr);
// Why the file at `path` is no floppy image the user can put into a drive, empty when it
// is one: it must open as a regular file and be a DIM image with a valid header, a raw
// image of a whole floppy (2HD 1261568 bytes, 2HC 1228800, 2HQ 1474560) or a volume
// with a valid FAT parameter block, as koru-disk opens images.
std::string disk_image_problem(const std::string& path);
// Empties the drive; a temporary copy is deleted.
void eject_image(int drive);
// After the configuration was read: each drive's configured image, drives 0-3 in order.
// Returns the number of drives whose configured image could not be used; `report`
// receives a line for each of them.
int insert_configured_images(std::string* report = nullptr);
// At exit: the temporary copies of DIM images are deleted.
void remove_temporary_images();

// The hard-disk unit's image as a disk call opens it ("hdU.hdf" or the old "hdU.xdf" in
// the start folder, then the executable folder); empty when neither exists.
std::string hard_disk_path(int unit);
// Serves hard-disk unit `unit` from the image at `path` for the rest of the run (the
// system copy `koru run` boots) in place of "hdU.hdf"; an empty path gives the unit its
// usual file again.
void set_hard_disk_image(int unit, const std::string& path);
// Creates an empty "hdU.hdf" in the start folder for the format call; never replaces an
// existing file.
FilePtr create_hard_disk(int unit);

// Closes a file that was written to and reports whether every byte reached it (a full
// disk shows itself only when the buffered data is flushed).
bool close_written(FilePtr& file);

}  // namespace koru
