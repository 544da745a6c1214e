// Opening the image behind a disk call, inserting and ejecting floppy images, DIM images'
// raw copies, the configured images at start-up.

#include "storage/disk_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/paths.h"
#include "base/user_file.h"
#include "machine/machine_state.h"
#include "platform/host.h"
#include "storage/fat_volume.h"

namespace koru {

// The index is media_type & 3, which is also the type byte of a DIM header. track_bytes must stay
// sectors x sector_size (15 x 512 = 7680). dim_last_track counts each side as a track, cylinder x
// 2 + side, so 153 is cylinder 76, side 1.
const DiskGeometry kDiskGeometry[4] = {
    {8, 1024, 8192, 153},
    {9, 1024, 9216, 159},
    {15, 512, 7680, 159},
    {9, 1024, 9216, 159},
};

namespace {

constexpr std::size_t kDimHeaderSize = 256;
constexpr int kDimTrackFlags = 170;
constexpr uint8_t kUnformattedByte = 0xE5;
constexpr const char* kTemporaryPrefix = "KORU$";

constexpr const char* kRenameCaption = "拡張子変更のお知らせ";
constexpr const char* kRenameText =
    "ハードディスクイメージファイルの拡張子はデフォルトを .XDFから .HDFに変更しました。\n"
    "HD0.XDF以降をHD0.HDFの様にrenameしてお使いください";

// The mask wraps a number outside 0-3 instead of indexing past the array: 5 selects drive 1.
FloppyDrive& drive_of(int d) { return machine.floppy[d & 3]; }

// Only regular files are images: a folder opens for reading on this host but reads
// nothing, and a pipe or a device would hold the machine in its open or its reads. None
// of them is waited on.
FilePtr open_image_file(const char* path, const char* mode, std::string* why = nullptr) {
  if (path[0] == '\0') return nullptr;
  std::string_view m(mode);
  bool update = m.find('+') != std::string_view::npos;
  int flags = update ? O_RDWR : O_RDONLY;
  if (m.front() == 'w') flags = (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
  int fd = open_regular_file(path, flags, why);
  if (fd < 0) return nullptr;
  FilePtr f(fdopen(fd, mode));
  if (!f) close(fd);
  return f;
}

std::string upper(std::string_view s) {
  std::string out(s);
  // toupper is undefined for negative values other than EOF, which bytes above 0x7F would be where
  // char is signed.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// A DIM image by its own extension: "a.dim.xdf" and "x.dim/disk.xdf" are raw images.
bool is_dim_name(std::string_view path) { return upper(path).ends_with(".DIM"); }

bool is_folder(const char* path) {
  struct stat st {};
  return path && path[0] != '\0' && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Where the raw copy of a DIM image goes: TMP when it names a folder, else TMPDIR, else
// the program's folders. The first that takes a new file wins.
std::vector<std::string> temporary_folders() {
  std::vector<std::string> out;
  for (const char* var : {"TMP", "TMPDIR"}) {
    const char* v = std::getenv(var);
    if (is_folder(v)) out.emplace_back(v);
  }
  const ProgramPaths& p = program_paths();
  out.push_back(p.start_folder.empty() ? "." : p.start_folder);
  if (!p.exe_folder.empty()) out.push_back(p.exe_folder);
  return out;
}

// Creates a new file with a unique "KORU$" name; mkstemp never opens an existing file.
FilePtr create_temporary(std::string& path) {
  for (const std::string& folder : temporary_folders()) {
    std::string pattern = join_path(folder, std::string(kTemporaryPrefix) + "XXXXXX");
    // The path has to fit the drive's image_path with its terminator, because eject_image later
    // deletes the copy by that stored name. A folder that makes it too long is skipped.
    if (pattern.size() > kImagePathSize - 1) continue;
    // mkstemp replaces the X's in place, so it needs a writable, terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) continue;
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
      close(fd);
      // Without a stream nobody would own the new file, so it is removed before the next folder is
      // tried.
      unlink(name.data());
      continue;
    }
    path = name.data();
    return FilePtr(f);
  }
  return nullptr;
}

// Expands the open DIM file into a raw image of its own geometry: every track from 0 to
// the last one present (at least the geometry's last track), absent tracks unformatted.
bool convert_dim(std::FILE* dim, int d, std::string* why) {
  FloppyDrive& fd = drive_of(d);
  uint8_t header[kDimHeaderSize];
  if (std::fread(header, 1, kDimHeaderSize, dim) != kDimHeaderSize) {
    if (why) *why = "the DIM header is short";
    return false;
  }
  // The type is read as signed: 0xFF becomes -1 and is refused by the range check.
  int type = static_cast<int8_t>(header[0]);
  if (type < 0 || type > 3) {
    if (why) *why = "unknown DIM type " + std::to_string(type);
    return false;
  }
  const DiskGeometry& g = kDiskGeometry[type];
  int last = g.dim_last_track;
  for (int i = 0; i < kDimTrackFlags; ++i) {
    // Header bytes 1 to 170 hold one flag per track. For type 0, a flag set for track 160 raises
    // the last track from 153 to 160.
    if (header[1 + i] != 0 && last < i) last = i;
  }
  fd.media_type = type;

  std::string temp;
  FilePtr out = create_temporary(temp);
  if (!out) {
    if (why) *why = "no temporary file can be created for the DIM image";
    return false;
  }
  // From here on the drive owns the copy: an eject deletes it.
  fd.image_path.set(temp);
  // The temporary bit may be set only once image_path names the copy. Until then image_path is the
  // user's own DIM file, and the eject after a failed conversion would delete it.
  fd.media_type = type | kTemporaryImage;

  std::vector<uint8_t> track(static_cast<std::size_t>(g.track_bytes));
  for (int i = 0; i <= last; ++i) {
    // Only flagged tracks take up space in the DIM file, while the raw copy holds every track at i
    // x track_bytes. With type 0 and only tracks 0 and 2 flagged, the second block read lands at
    // offset 16384, after a filled track 1.
    if (header[1 + i] != 0) {
      if (std::fread(track.data(), 1, track.size(), dim) != track.size()) {
        if (why) *why = "the DIM image ends inside track " + std::to_string(i);
        return false;
      }
    } else {
      std::memset(track.data(), kUnformattedByte, track.size());
    }
    if (std::fwrite(track.data(), 1, track.size(), out.get()) != track.size()) {
      if (why) *why = "the raw copy of the DIM image cannot be written";
      return false;
    }
  }
  if (!close_written(out)) {
    if (why) *why = "the raw copy of the DIM image cannot be written";
    return false;
  }
  return true;
}

// hdU.hdf or the old hdU.xdf, start folder first; empty when neither exists.
std::string g_hard_disk_images[kHardDiskUnits];  // set_hard_disk_image's files

std::string hard_disk_candidate(int unit, const char* extension) {
  if (unit >= 0 && unit < kHardDiskUnits && !g_hard_disk_images[unit].empty()) {
    return std::string_view(extension) == ".hdf" ? g_hard_disk_images[unit] : std::string();
  }
  const ProgramPaths& p = program_paths();
  std::string name = "hd" + std::to_string(unit) + extension;
  for (const std::string* folder : {&p.start_folder, &p.exe_folder}) {
    std::string path = join_path(*folder, name);
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) return path;
  }
  return {};
}

FilePtr open_hard_disk(int unit, const char* mode) {
  std::string path = hard_disk_candidate(unit, ".hdf");
  if (!path.empty()) {
    if (FilePtr f = open_image_file(path.c_str(), mode)) return f;
  }
  path = hard_disk_candidate(unit, ".xdf");
  if (path.empty()) return nullptr;
  FilePtr f = open_image_file(path.c_str(), mode);
  // The notice about the old names comes once per run, not once per machine.
  static bool notice_shown = false;
  if (f && !notice_shown) {
    notice_shown = true;
    host_dialogs().message_box(kRenameText, kRenameCaption, MessageIcon::kInformation);
  }
  return f;
}

// The floppy drive of a unit word that has an image in it, or nullptr; `floppy_class`:
// only a unit word of the floppy class (0x9xxx) names one, as open_floppy_image takes it,
// where open_unit_image takes every class but the hard disks'.
FloppyDrive* loaded_floppy(uint32_t unit, bool floppy_class) {
  if (floppy_class && (unit >> 12 & 0xF) != 0x9) return nullptr;
  uint32_t d = unit >> 8 & 0xF;
  if (d >= kFloppyDrives) return nullptr;
  FloppyDrive& fd = machine.floppy[d];
  if (fd.presence == 0 && fd.inserted_flag == 0) return nullptr;
  return &fd;
}

}  // namespace

FilePtr open_floppy_image(uint32_t unit, const char* mode) {
  const FloppyDrive* fd = loaded_floppy(unit, true);
  return fd ? open_image_file(fd->image_path.c_str(), mode) : nullptr;
}

FilePtr open_unit_image(uint32_t unit, const char* mode) {
  if ((unit >> 12 & 0xF) == kUnitClassHardDisk) return open_hard_disk(static_cast<int>(unit >> 8 & 0xF), mode);
  FloppyDrive* fd = loaded_floppy(unit, false);
  if (!fd) return nullptr;
  FilePtr f = open_image_file(fd->image_path.c_str(), mode);
  if (!f) {
    fd->presence = 0;
    fd->inserted_flag = 0;
  }
  return f;
}

namespace {

// What opening the image file would answer (a regular file this process may read, and
// with `write` also write), without opening it. The drive-status calls ask it at every
// call, and a system waiting for a drive makes a hundred of them in a frame: the host is
// asked once a frame and file, a change of the file is seen from the next frame on. The
// permissions are those of the ids that open files (the effective, file-system ids).
struct FileProbe {
  std::string path;
  uint32_t frame = 0;
  bool known = false;
  bool readable = false;
  bool writable = false;
};
FileProbe g_probe;

bool image_file_allows(const char* path, bool write) {
  if (path[0] == '\0') return false;
  FileProbe& p = g_probe;
  if (!p.known || p.frame != machine.frame_count || p.path != path) {
    struct stat st {};
    p.path = path;
    p.frame = machine.frame_count;
    p.known = true;
    p.readable = ::stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, path, R_OK, AT_EACCESS) == 0;
    p.writable = p.readable && ::faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0;
  }
  return write ? p.writable : p.readable;
}

}  // namespace

bool unit_present(uint32_t unit) {
  if ((unit >> 12 & 0xF) == kUnitClassHardDisk) return open_unit_image(unit, "rb") != nullptr;
  FloppyDrive* fd = loaded_floppy(unit, false);
  if (!fd) return false;
  if (image_file_allows(fd->image_path.c_str(), false)) return true;
  fd->presence = 0;
  fd->inserted_flag = 0;
  return false;
}

int floppy_protection(uint32_t unit) {
  FloppyDrive* fd = loaded_floppy(unit, true);
  if (!fd || !image_file_allows(fd->image_path.c_str(), false)) return -1;
  return image_file_allows(fd->image_path.c_str(), true) ? 0 : 1;
}

bool insert_image(int d, std::string_view path, std::string* why) {
  g_probe.known = false;
  if (path.empty()) return true;
  FloppyDrive& fd = drive_of(d);
  // A path the record cannot hold whole would name another file.
  std::string p(path);
  std::string reason = "the path is too long";
  FilePtr f = p.size() <= FloppyDrive{}.image_name.capacity() ? open_image_file(p.c_str(), "rb", &reason) : nullptr;
  if (!f) {
    if (why) *why = reason;
    eject_image(d);
    return false;
  }
  eject_image(d);
  fd.media_type = 0;
  fd.image_name.set(p);
  fd.image_path.set(p);
  if (is_dim_name(p) && !convert_dim(f.get(), d, why)) {
    f.reset();
    eject_image(d);
    return false;
  }
  f.reset();
  fd.image_name.set(p);
  fd.presence = 1;
  fd.inserted_flag = 1;
  return true;
}

std::string disk_image_problem(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "it is a folder";
  if (!S_ISREG(st.st_mode)) return "it is no regular file";
  FilePtr f = open_image_file(path.c_str(), "rb");
  if (!f) return std::strerror(errno);
  auto size = static_cast<uint64_t>(st.st_size);
  if (is_dim_name(path)) {
    uint8_t type = 0xFF;
    if (size < kDimHeaderSize || std::fread(&type, 1, 1, f.get()) != 1) return "the DIM header is short";
    if (type > 3) return "unknown DIM type " + std::to_string(type);
    return {};
  }
  for (uint64_t whole : {uint64_t{kXdfBytes}, uint64_t{1228800}, uint64_t{1474560}}) {
    if (size == whole) return {};
  }
  // Any other size: a FAT volume of its own geometry.
  std::vector<uint8_t> bytes(size < (1u << 24) ? size : 0);
  if (!bytes.empty() && std::fread(bytes.data(), 1, bytes.size(), f.get()) == bytes.size() &&
      FatVolume::open(std::move(bytes), nullptr)) {
    return {};
  }
  return "no floppy disk image: " + std::to_string(size) + " bytes, where a 2HD image (.xdf) holds 1261568";
}

void eject_image(int d) {
  g_probe.known = false;
  FloppyDrive& fd = drive_of(d);
  if (fd.media_type & kTemporaryImage) {
    std::remove(fd.image_path.c_str());
    fd.media_type &= ~kTemporaryImage;
  }
  fd.image_name.set(kNoDisk);
  fd.image_path.set(kNoDisk);
  fd.presence = 0;
  fd.inserted_flag = 0;
  kDriveWriteProtected.set(fd.status_bits, false);  // an empty drive protects nothing
  fd.ejected_flag = 1;
  if (has_host()) host_picture().refresh_panel();
}

int insert_configured_images(std::string* report) {
  int failed = 0;
  for (int d = 0; d < kFloppyDrives; ++d) {
    std::string name = machine.floppy[d].image_name.str();
    // An empty drive is saved as "no disk", of which the configuration reads the first
    // word back.
    if (name == kNoDisk || name == "no") {
      eject_image(d);
      continue;
    }
    std::string why;
    if (!insert_image(d, name, &why)) {
      ++failed;
      if (report) *report += "drive " + std::to_string(d) + ": " + name + ": " + why + "\n";
    }
  }
  return failed;
}

void remove_temporary_images() {
  for (FloppyDrive& fd : machine.floppy) {
    if (!(fd.media_type & kTemporaryImage)) continue;
    std::remove(fd.image_path.c_str());
    // Clearing the bit keeps a later call or eject from removing the same path again.
    fd.media_type &= ~kTemporaryImage;
  }
}

void set_hard_disk_image(int unit, const std::string& path) {
  if (unit >= 0 && unit < kHardDiskUnits) g_hard_disk_images[unit] = path;
}

// This tests existence only, not whether the file opens. hd_format creates an image just when the
// result is empty, so an unreadable one is not taken for a missing one.
std::string hard_disk_path(int unit) {
  std::string path = hard_disk_candidate(unit, ".hdf");
  return path.empty() ? hard_disk_candidate(unit, ".xdf") : path;
}

FilePtr create_hard_disk(int unit) {
  std::string path = join_path(program_paths().start_folder, "hd" + std::to_string(unit) + ".hdf");
  // O_EXCL makes the existence check and the creation one step, so a file that appears in between
  // is not overwritten.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "w+b");
  if (!f) {
    close(fd);
    return nullptr;
  }
  return FilePtr(f);
}

// The caller's pointer is empty afterwards whatever the result, and an empty one yields false.
bool close_written(FilePtr& file) {
  std::FILE* f = file.release();
  if (!f) return false;
  // ferror also catches an earlier fwrite that failed, even when the final flush succeeds.
  bool ok = std::fflush(f) == 0 && !std::ferror(f);
  // fclose stands first so that the file is closed even when ok is already false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace koru
