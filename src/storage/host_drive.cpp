// The host drive's port and the requests of KORUDRV.SYS carried out on the host folders.

#include "storage/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "cpu/mc68_etc.h"
#include "cpu/memory.h"
#include "io/io_area.h"
#include "machine/machine_state.h"
#include "storage/dos_time.h"
#include "storage/sjis_name.h"

namespace koru {
namespace {

// ---- units, and the host-side listings of the searches ----

struct Unit {
  // Kept for the drive list and the volume name; files are reached through fd.
  std::string path;
  int fd = -1;  // the folder, opened once; every name is resolved from it
};

// An entry of a search's listing, as the search buffer receives it.
struct Entry {
  std::string sjis;
  uint8_t attr = 0;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
};

// The matches of a search, listed once at its first request and served from here by the
// next ones. A cache of the host's, not emulated state: it is built again from the
// search's record whenever it is missing (after a restore, or after its end freed it).
struct Listing {
  uint32_t id = 0;  // the search it belongs to; 0 when none is held
  std::vector<Entry> entries;
};

std::vector<std::string> g_command_line_folders;
int g_first_drive = -1;
HostProgramService g_program_service;
std::vector<Unit> g_units;
Listing g_listings[kHostSearches];

HostDriveState& state() { return machine.host_drive; }

// ---- emulated memory ----

// Packets, name structures, control blocks and search buffers must lie in main memory.
bool in_ram(uint32_t address, uint32_t bytes) {
  return machine.ram && static_cast<uint64_t>(address) + bytes <= machine.ram_size;
}
// Transfer buffers may lie anywhere in the address space: the data goes through the bus
// (write_block, read_block), so that video memory, the sprite controller's patterns and
// every other device see it.
bool in_transfer_range(uint32_t a, uint32_t n) { return static_cast<uint64_t>(a) + n <= kAddressSpaceSize; }
uint32_t rd8(uint32_t a) { return *host_ptr(a); }
uint32_t rd32(uint32_t a) { return load_be32(host_ptr(a)); }
void wr8(uint32_t a, uint32_t v) { store_8(host_ptr(a), v); }
void wr16(uint32_t a, uint32_t v) { store_be16(host_ptr(a), v); }
void wr32(uint32_t a, uint32_t v) { store_be32(host_ptr(a), v); }

// The last argument read is the long word at +22, which ends at 26.
constexpr uint32_t kPacketBytes = 26;
// The last field read is the ten-byte rest of the stem at +78, which ends at 88.
constexpr uint32_t kNameBytes = 88;
constexpr uint32_t kFcbBytes = 96;
// The name field at +30 takes 23 bytes, which ends the buffer at 53.
constexpr uint32_t kFilesBytes = 53;

// ---- control block fields ----
constexpr uint32_t kFcbPosition = 6;
constexpr uint32_t kFcbMode = 14;  // the open mode in the low four bits
constexpr uint32_t kFcbTime = 58;
constexpr uint32_t kFcbDate = 60;
constexpr uint32_t kFcbSize = 64;
constexpr uint32_t kFcbKey = 68;
constexpr uint32_t kFcbUnit = 72;

// ---- search buffer fields ----
constexpr uint32_t kFilesSearch = 2;   // our search's number
constexpr uint32_t kFilesOrdinal = 6;  // the entry to return next
constexpr uint32_t kFilesAttr = 21;
constexpr uint32_t kFilesTime = 22;
constexpr uint32_t kFilesDate = 24;
constexpr uint32_t kFilesSize = 26;
constexpr uint32_t kFilesName = 30;

// ---- names ----

struct FileDescriptor {
  int fd = -1;
  FileDescriptor() = default;
  explicit FileDescriptor(int f) : fd(f) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  FileDescriptor(FileDescriptor&& o) noexcept : fd(o.fd) { o.fd = -1; }
  FileDescriptor& operator=(FileDescriptor&& o) noexcept {
    std::swap(fd, o.fd);
    return *this;
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
  bool ok() const { return fd >= 0; }
};

// A name as Human68k passes it: the folder's components and the last name, Shift JIS.
struct EmulatedName {
  std::vector<std::string> folder;
  std::string name;  // empty when the structure names only a folder
  std::string stem_pattern, ext_pattern;
  bool valid = false;
};

// A component has to stay a single name below its folder, so the host's special names, a slash and
// a NUL are refused. A slash byte cannot be half of a Shift JIS character, as second bytes start
// at 0x40.
bool safe_component(const std::string& c) {
  return !c.empty() && c != "." && c != ".." && c.find('/') == std::string::npos && c.find('\0') == std::string::npos;
}

// Ends at the first blank or NUL, since shorter names are padded.
std::string field_text(uint32_t a, uint32_t n) {
  std::string s;
  for (uint32_t i = 0; i < n; ++i) {
    char c = static_cast<char>(rd8(a + i));
    if (c == ' ' || c == '\0') break;
    s.push_back(c);
  }
  return s;
}

// Keeps the full width, unlike field_text, because pattern_matches compares position by position;
// NUL padding becomes blanks to match its own.
std::string pattern_text(uint32_t a, uint32_t n) {
  std::string s;
  for (uint32_t i = 0; i < n; ++i) {
    char c = static_cast<char>(rd8(a + i));
    s.push_back(c == '\0' ? ' ' : c);
  }
  return s;
}

// The path field of a name structure: the folder's components, 0x09 between them.
bool read_folder(uint32_t a, std::vector<std::string>& folder) {
  if (!in_ram(a, kNameBytes)) return false;
  std::string part;
  for (uint32_t i = 0; i < 65; ++i) {
    uint8_t c = static_cast<uint8_t>(rd8(a + 2 + i));
    if (c == 0) break;
    if (c == 0x09) {
      if (!part.empty()) folder.push_back(part);
      part.clear();
    } else {
      part.push_back(static_cast<char>(c));
    }
  }
  if (!part.empty()) folder.push_back(part);
  for (const std::string& c : folder)
    if (!safe_component(c)) return false;
  return true;
}

EmulatedName read_name(uint32_t a) {
  EmulatedName out;
  if (!read_folder(a, out.folder)) return out;
  std::string stem = field_text(a + 67, 8);
  if (machine.options.longname && stem.size() == 8) stem += field_text(a + 78, 10);
  std::string ext = field_text(a + 75, 3);
  out.name = ext.empty() ? stem : stem + "." + ext;
  if (!out.name.empty() && !safe_component(out.name)) return out;
  out.stem_pattern =
      pattern_text(a + 67, 8) + (machine.options.longname ? pattern_text(a + 78, 10) : std::string(10, ' '));
  out.ext_pattern = pattern_text(a + 75, 3);
  out.valid = true;
  return out;
}

// Calls `visit(host, sjis)` for every entry of a folder whose name the emulated system
// may see: names without a faithful Shift JIS form, or outside Human68k's rules, are left
// out rather than shown mangled. False when the folder cannot be read.
template <typename Visit>
bool for_each_name(int folder_fd, Visit visit) {
  int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  while (struct dirent* d = ::readdir(dir)) {
    std::string host = d->d_name;
    if (host == "." || host == "..") continue;
    std::optional<std::string> sjis = utf8_to_sjis(host);
    if (!sjis || !human_name_fits(*sjis)) continue;
    if (!machine.options.longname && sjis->substr(0, sjis->find('.')).size() > 8) continue;
    visit(host, *sjis);
  }
  ::closedir(dir);
  return true;
}

// The host name of a Shift JIS name in a folder: the same name, else one that differs
// only in case; empty when there is none.
std::string find_host_name(int folder_fd, const std::string& sjis) {
  std::optional<std::string> exact = sjis_to_utf8(sjis);
  if (!exact) return {};
  struct stat st {};
  if (::fstatat(folder_fd, exact->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return *exact;
  std::string want = sjis_upper(sjis), found;
  for_each_name(folder_fd, [&](const std::string& host, const std::string& name) {
    if (found.empty() && sjis_upper(name) == want) found = host;
  });
  return found;
}

// O_NOFOLLOW makes a symbolic link fail here, so a path cannot lead out of the unit's folder
// through one.
FileDescriptor open_subfolder(int folder_fd, const std::string& host) {
  return FileDescriptor(::openat(folder_fd, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool unit_valid(int unit) { return unit >= 0 && unit < static_cast<int>(g_units.size()); }

// The folder of a name, opened, with the host names of its components.
FileDescriptor open_folder(int unit, const std::vector<std::string>& sjis_parts, std::vector<std::string>* host_parts) {
  // The result needs a descriptor of its own, since the caller closes it while the unit's stays
  // open. The unit must be in range, which host_drive_request checks.
  FileDescriptor fd(::openat(g_units[unit].fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (const std::string& part : sjis_parts) {
    if (!fd.ok()) break;
    std::string host = find_host_name(fd.fd, part);
    if (host.empty()) return FileDescriptor();
    fd = open_subfolder(fd.fd, host);
    // Records the spelling found on the host, which can differ in case from the one asked for.
    if (host_parts) host_parts->push_back(host);
  }
  return fd;
}

// Host paths as the record keeps them: the host names from the unit's folder down, '/'
// between them (no host name holds one).
std::string join_host_path(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}
std::vector<std::string> split_host_path(std::string_view path) {
  std::vector<std::string> out;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    out.emplace_back(path.substr(0, slash));
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  }
  return out;
}

// A folder of the record by its host path from the unit's folder.
FileDescriptor open_host_folder(int unit, std::string_view path) {
  if (!unit_valid(unit)) return FileDescriptor();
  FileDescriptor fd(::openat(g_units[unit].fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (const std::string& part : split_host_path(path))
    if (fd.ok()) fd = open_subfolder(fd.fd, part);
  return fd;
}

// What a failed host call means to Human68k: a file that may not be written
// ("書き込み禁止です"), a full disk, too many open files, or a failure of its own.
int32_t host_error(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY: return kHostWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kHostDiskFull;
    case EMFILE:
    case ENFILE: return kHostTooManyFiles;
    default: return kHostFailed;
  }
}

// ---- times ----

void set_host_time(int fd, uint16_t time, uint16_t date) {
  struct timespec times[2];
  // Sets the access time and the modification time alike.
  times[0].tv_sec = times[1].tv_sec = host_time(time, date);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ::futimens(fd, times);
}

// A file of the host folder that the program may not change: its owner may not write it
// (the read-only attribute, which holds for every user, root too).
bool read_only(const struct stat& st) { return !(st.st_mode & S_IWUSR); }

uint8_t attributes_of(const struct stat& st) {
  uint8_t a = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
  if (read_only(st)) a |= 0x01;
  return a;
}

// ---- the open-file table ----

HostOpenFile* file_of(uint32_t fcb) {
  uint32_t key = rd32(fcb + kFcbKey);
  for (HostOpenFile& f : state().files)
    if (f.used && f.key == key && key != 0) return &f;
  return nullptr;
}

HostOpenFile* free_file_slot() {
  for (HostOpenFile& f : state().files)
    if (!f.used) return &f;
  return nullptr;
}

uint32_t next_number(uint32_t& counter) {
  uint32_t n = counter == 0 ? 1 : counter;
  counter = n + 1;
  return n;
}

int open_flags(uint8_t mode) {
  switch (mode) {
    case kHostOpenWrite: return O_WRONLY;
    case kHostOpenReadWrite: return O_RDWR;
    default: return O_RDONLY;
  }
}

// The slot takes the descriptor, which it holds until the file is closed.
void fill_fcb(uint32_t fcb, HostOpenFile& f, int unit, const std::string& path, uint8_t mode, FileDescriptor fd,
              const struct stat& st) {
  f = HostOpenFile{};
  f.used = 1;
  f.unit = static_cast<uint8_t>(unit);
  f.mode = mode;
  f.fd = fd.release();
  f.key = next_number(state().next_key);
  f.path.set(path);
  uint16_t time = 0, date = 0;
  dos_time(st.st_mtime, time, date);
  wr32(fcb + kFcbPosition, 0);
  wr16(fcb + kFcbTime, time);
  wr16(fcb + kFcbDate, date);
  wr32(fcb + kFcbSize, static_cast<uint32_t>(st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : st.st_size));
  wr32(fcb + kFcbKey, f.key);
  wr32(fcb + kFcbUnit, static_cast<uint32_t>(unit));
}

void forget_listing(int slot) {
  g_listings[slot].id = 0;
  std::vector<Entry>().swap(g_listings[slot].entries);
}

// Every descriptor closed, every search forgotten.
void close_everything() {
  for (HostOpenFile& f : state().files)
    if (f.used && f.fd >= 0) ::close(f.fd);
  std::memset(&state(), 0, sizeof(HostDriveState));
  for (int i = 0; i < kHostSearches; ++i) forget_listing(i);
}

// ---- the commands; each returns the packet's result ----

struct Request {
  // The long word at +18 is both an argument and the place of the result, so a command reads it
  // before the result is stored.
  uint32_t packet;
  int unit;
  uint32_t arg13() const { return rd8(packet + 13); }
  uint32_t arg14() const { return rd32(packet + 14); }
  uint32_t arg18() const { return rd32(packet + 18); }
  uint32_t arg22() const { return rd32(packet + 22); }
};

// CHDIR: Human68k has already joined the whole folder into the path field (0x09 "ABC"
// 0x09 for C:\ABC, and for C:ABC or ABC from the root), while the name fields still hold
// the last component as it was parsed ("ABC"): only the path names the folder.
int32_t check_folder(const Request& r) {
  std::vector<std::string> folder;
  if (!read_folder(r.arg14() & 0xFFFFFF, folder)) return kHostNotFound;
  return open_folder(r.unit, folder, nullptr).ok() ? 0 : kHostNotFound;
}

// The folder of a name and the host name of its last part (empty when it does not exist).
struct Resolved {
  FileDescriptor folder;
  std::vector<std::string> host_folder;
  std::string host_name;
  EmulatedName name;
};

// Gives nothing if the name is unusable or its folder is missing. A missing last part is no
// failure: host_name is then empty, and the caller decides whether that is wanted.
std::optional<Resolved> resolve(int unit, uint32_t name_address) {
  Resolved r;
  r.name = read_name(name_address & 0xFFFFFF);
  if (!r.name.valid || r.name.name.empty()) return std::nullopt;
  r.folder = open_folder(unit, r.name.folder, &r.host_folder);
  if (!r.folder.ok()) return std::nullopt;
  r.host_name = find_host_name(r.folder.fd, r.name.name);
  return r;
}

int32_t make_folder(const Request& r) {
  std::optional<Resolved> n = resolve(r.unit, r.arg14());
  if (!n) return kHostNotFound;
  // A name that differs only in case counts as taken, since the guest could not tell the two
  // apart.
  if (!n->host_name.empty() || !human_name_fits(n->name.name)) return kHostFailed;
  std::optional<std::string> host = sjis_to_utf8(n->name.name);
  if (!host || ::mkdirat(n->folder.fd, host->c_str(), 0777) != 0) return kHostFailed;
  return 0;
}

int32_t remove_entry(const Request& r, bool folder) {
  std::optional<Resolved> n = resolve(r.unit, r.arg14());
  if (!n || n->host_name.empty()) return kHostNotFound;
  struct stat st {};
  if (::fstatat(n->folder.fd, n->host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return kHostNotFound;
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) return kHostNotFound;
  if (!folder && read_only(st)) return kHostWriteProtected;
  return ::unlinkat(n->folder.fd, n->host_name.c_str(), folder ? AT_REMOVEDIR : 0) == 0 ? 0 : kHostFailed;
}

int32_t rename_entry(const Request& r) {
  std::optional<Resolved> from = resolve(r.unit, r.arg14());
  std::optional<Resolved> to = resolve(r.unit, r.arg18());
  if (!from || from->host_name.empty() || !to) return kHostNotFound;
  if (!human_name_fits(to->name.name)) return kHostFailed;
  std::optional<std::string> host = sjis_to_utf8(to->name.name);
  if (!host) return kHostFailed;
  struct stat a {
  }, b{};
  // Changing only the case, such as readme to README, finds the old entry under the new name.
  // Device and inode show that it is the same one, so the rename may go on.
  bool same_entry = !to->host_name.empty() &&
                    ::fstatat(from->folder.fd, from->host_name.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 &&
                    ::fstatat(to->folder.fd, to->host_name.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 &&
                    a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  if (!to->host_name.empty() && !same_entry) return kHostFailed;  // never replaces a file
  // RENAME_NOREPLACE also covers a file that appears under the new name after the check above. It
  // is left out when the new name may already lead to the entry itself.
  unsigned flags = same_entry ? 0 : RENAME_NOREPLACE;
  return ::renameat2(from->folder.fd, from->host_name.c_str(), to->folder.fd, host->c_str(), flags) == 0 ? 0
                                                                                                         : kHostFailed;
}

int32_t attributes(const Request& r) {
  std::optional<Resolved> n = resolve(r.unit, r.arg14());
  if (!n || n->host_name.empty()) return kHostNotFound;
  // Opened without following a link, so that a change reaches only this entry.
  FileDescriptor fd(::openat(n->folder.fd, n->host_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) return kHostNotFound;
  uint32_t want = r.arg13();
  // 0xFF asks for the attributes without changing them.
  if (want != 0xFF) {
    mode_t mode = st.st_mode & 07777;
    // Read-only takes the write permission from everyone, but lifting it gives it back to the
    // owner alone: 0664 becomes 0444 and then 0644. The other attribute bits asked for have no
    // effect.
    mode = want & 0x01 ? mode & ~static_cast<mode_t>(0222) : mode | S_IWUSR;
    // The status is read again, so the answer shows what the host really stored.
    if (::fchmod(fd.fd, mode) != 0 || ::fstat(fd.fd, &st) != 0) return kHostFailed;
  }
  return attributes_of(st);
}

bool pattern_matches(const std::string& sjis, const std::string& stem_pattern, const std::string& ext_pattern) {
  std::size_t dot = sjis.find('.');
  std::string stem = sjis_upper(sjis.substr(0, dot));
  std::string ext = dot == std::string::npos ? std::string() : sjis_upper(sjis.substr(dot + 1));
  if (stem.size() > stem_pattern.size() || ext.size() > ext_pattern.size()) return false;
  stem.resize(stem_pattern.size(), ' ');
  ext.resize(ext_pattern.size(), ' ');
  std::string sp = sjis_upper(stem_pattern), ep = sjis_upper(ext_pattern);
  for (std::size_t i = 0; i < sp.size(); ++i)
    if (sp[i] != '?' && sp[i] != stem[i]) return false;
  for (std::size_t i = 0; i < ep.size(); ++i)
    if (ep[i] != '?' && ep[i] != ext[i]) return false;
  return true;
}

void put_found(uint32_t buf, const Entry& e) {
  wr8(buf + kFilesAttr, e.attr);
  wr16(buf + kFilesTime, e.time);
  wr16(buf + kFilesDate, e.date);
  wr32(buf + kFilesSize, e.size);
  for (uint32_t i = 0; i < 23; ++i) wr8(buf + kFilesName + i, i < e.sjis.size() ? static_cast<uint8_t>(e.sjis[i]) : 0);
}

// The volume name: the folder's own name, cut to whole characters.
std::string volume_label(int unit) {
  // The copy is shortened at the end so that /data/games/ gives games and not an empty name.
  std::string path = g_units[unit].path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::optional<std::string> sjis = utf8_to_sjis(path.substr(path.rfind('/') + 1));
  if (!sjis) return "HOST";
  std::string out;
  for (std::size_t i = 0; i < sjis->size();) {
    std::size_t n = sjis_lead(static_cast<uint8_t>((*sjis)[i])) ? 2 : 1;
    // With 20 bytes taken, a double-byte character would make 22, so it is left out whole instead
    // of being split.
    if (out.size() + n > 21) break;
    out += sjis->substr(i, n);
    i += n;
  }
  return out;
}

// The matches of a search, from its record: folders and regular files only (symbolic
// links are never followed, so they are not shown either), folders when the mask has
// 0x10 and files when it has 0x20, in the order of their names, so that a listing built
// again for the same folder puts every entry at the same ordinal.
bool build_listing(const HostSearch& s, std::vector<Entry>& out) {
  out.clear();
  FileDescriptor folder = open_host_folder(s.unit, s.folder.view());
  if (!folder.ok()) return false;
  std::string stem_pattern = s.stem_pattern.str(), ext_pattern = s.ext_pattern.str();
  bool listed = for_each_name(folder.fd, [&](const std::string& host, const std::string& sjis) {
    if (!pattern_matches(sjis, stem_pattern, ext_pattern)) return;
    struct stat st {};
    if (::fstatat(folder.fd, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    bool is_folder = S_ISDIR(st.st_mode);
    if (!is_folder && !S_ISREG(st.st_mode)) return;
    if (!(s.attributes & (is_folder ? 0x10 : 0x20))) return;
    Entry e;
    e.sjis = sjis;
    e.attr = attributes_of(st);
    dos_time(st.st_mtime, e.time, e.date);
    e.size = is_folder ? 0 : static_cast<uint32_t>(st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : st.st_size);
    out.push_back(std::move(e));
  });
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.sjis < b.sjis; });
  return listed;
}

// The entry at the buffer's ordinal. The listing is freed once the search has run past
// its end; a later request lists the folder again.
int32_t next_match(int slot, uint32_t buf) {
  HostSearch& s = state().searches[slot];
  uint32_t ordinal = rd32(buf + kFilesOrdinal);
  if (s.attributes & 0x08) {
    if (ordinal != 0) return kHostNotFound;
    put_found(buf, Entry{volume_label(s.unit), 0x08, 0, 0, 0});
    wr32(buf + kFilesOrdinal, 1);
    s.position = 1;
    return 0;
  }
  Listing& l = g_listings[slot];
  if (l.id != s.id) {
    forget_listing(slot);
    if (!build_listing(s, l.entries)) return kHostNotFound;
    l.id = s.id;
  }
  if (ordinal >= l.entries.size()) {
    forget_listing(slot);
    return kHostNotFound;
  }
  put_found(buf, l.entries[ordinal]);
  wr32(buf + kFilesOrdinal, ordinal + 1);
  s.position = ordinal + 1;
  return 0;
}

int32_t first_file(const Request& r) {
  uint32_t buf = r.arg18() & 0xFFFFFF;
  if (!in_ram(buf, kFilesBytes)) return kHostFailed;
  EmulatedName n = read_name(r.arg14() & 0xFFFFFF);
  if (!n.valid) return kHostNotFound;
  std::vector<std::string> host_folder;
  if (!open_folder(r.unit, n.folder, &host_folder).ok()) return kHostNotFound;
  std::string folder = join_host_path(host_folder);
  if (folder.size() > kHostPathBytes - 1) return kHostNotFound;
  uint32_t id = next_number(state().next_search);
  int slot = static_cast<int>(id % kHostSearches);
  HostSearch& s = state().searches[slot];
  s = HostSearch{};
  s.id = id;
  s.unit = static_cast<uint8_t>(r.unit);
  s.attributes = static_cast<uint8_t>(r.arg13());
  s.folder.set(folder);
  s.stem_pattern.set(n.stem_pattern);
  s.ext_pattern.set(n.ext_pattern);
  forget_listing(slot);
  wr32(buf + kFilesSearch, id);
  wr32(buf + kFilesOrdinal, 0);
  return next_match(slot, buf);
}

int32_t next_file(const Request& r) {
  uint32_t buf = r.arg18() & 0xFFFFFF;
  if (!in_ram(buf, kFilesBytes)) return kHostFailed;
  uint32_t id = rd32(buf + kFilesSearch);
  int slot = static_cast<int>(id % kHostSearches);
  const HostSearch& s = state().searches[slot];
  if (id == 0 || s.id != id || s.unit != r.unit) return kHostNotFound;
  return next_match(slot, buf);
}

// The host path of a resolved name as the record keeps it; empty when it does not fit.
std::string record_path(const Resolved& n, const std::string& host) {
  std::vector<std::string> parts = n.host_folder;
  parts.push_back(host);
  std::string path = join_host_path(parts);
  return path.size() > kHostPathBytes - 1 ? std::string() : path;
}

// CREATE: a new file, or an existing one emptied when +18 allows it (never a read-only
// one). The file is open for reading and writing; the read-only attribute asked for in
// +13 is given to the file, not to this handle.
int32_t create_file(const Request& r) {
  uint32_t fcb = r.arg22() & 0xFFFFFF;
  if (!in_ram(fcb, kFcbBytes)) return kHostFailed;
  std::optional<Resolved> n = resolve(r.unit, r.arg14());
  if (!n) return kHostNotFound;
  bool replace = (r.arg18() & 0xFF) != 0;
  bool existed = !n->host_name.empty();
  std::string host = n->host_name;
  if (!existed) {
    if (!human_name_fits(n->name.name)) return kHostFailed;
    std::optional<std::string> utf8 = sjis_to_utf8(n->name.name);
    if (!utf8) return kHostFailed;
    host = *utf8;
  } else if (!replace) {
    return kHostFailed;
  }
  std::string path = record_path(*n, host);
  if (path.empty()) return kHostFailed;
  HostOpenFile* slot = free_file_slot();
  if (!slot) return kHostTooManyFiles;
  // Non-blocking, so that a FIFO of that name cannot stall the machine; not truncated
  // before the file is known to be a regular one the program may change.
  FileDescriptor fd(::openat(n->folder.fd, host.c_str(),
                             O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (existed ? 0 : O_EXCL), 0666));
  if (!fd.ok()) return host_error(errno);
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return kHostFailed;
  if (existed && read_only(st)) return kHostWriteProtected;
  if (::ftruncate(fd.fd, 0) != 0) return host_error(errno);
  if ((r.arg13() & 0x01) && ::fchmod(fd.fd, st.st_mode & 07555) != 0) return host_error(errno);
  st.st_size = 0;
  fill_fcb(fcb, *slot, r.unit, path, kHostOpenReadWrite, std::move(fd), st);
  return 0;
}

// OPEN in the control block's mode (+14): a file opened for writing must be one the
// program may change.
int32_t open_file(const Request& r) {
  uint32_t fcb = r.arg22() & 0xFFFFFF;
  if (!in_ram(fcb, kFcbBytes)) return kHostFailed;
  std::optional<Resolved> n = resolve(r.unit, r.arg14());
  if (!n || n->host_name.empty()) return kHostNotFound;
  uint8_t mode = rd8(fcb + kFcbMode) & 0x0F;
  if (mode > kHostOpenReadWrite) mode = kHostOpenRead;
  bool writes = mode != kHostOpenRead;
  std::string path = record_path(*n, n->host_name);
  if (path.empty()) return kHostFailed;
  HostOpenFile* slot = free_file_slot();
  if (!slot) return kHostTooManyFiles;
  FileDescriptor fd(
      ::openat(n->folder.fd, n->host_name.c_str(), open_flags(mode) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd.ok()) {
    int32_t error = host_error(errno);
    return writes && error != kHostFailed ? error : kHostNotFound;
  }
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return kHostNotFound;
  if (writes && read_only(st)) return kHostWriteProtected;
  fill_fcb(fcb, *slot, r.unit, path, mode, std::move(fd), st);
  return 0;
}

int32_t close_file(const Request& r) {
  uint32_t fcb = r.arg22() & 0xFFFFFF;
  if (!in_ram(fcb, kFcbBytes)) return kHostFailed;
  HostOpenFile* f = file_of(fcb);
  if (!f) return kHostFailed;
  if (f->date_set) set_host_time(f->fd, f->time, f->date);
  int closed = ::close(f->fd);
  int error = errno;
  *f = HostOpenFile{};
  // Data the host could not keep (a full disk behind a cache) is a failed write.
  return closed == 0 ? 0 : host_error(error);
}

int32_t transfer(const Request& r, bool write) {
  // The buffer and the file are released even when an access outside RAM faults.
  UnwoundFaults unwinding;
  uint32_t fcb = r.arg22() & 0xFFFFFF;
  if (!in_ram(fcb, kFcbBytes)) return kHostFailed;
  HostOpenFile* f = file_of(fcb);
  if (!f) return kHostFailed;
  uint32_t buf = r.arg14() & 0xFFFFFF;
  uint32_t length = r.arg18();
  uint32_t size = rd32(fcb + kFcbSize);
  if (static_cast<int32_t>(length) < 0 || length > 0x0FFFFFFE) length = size;
  if (!in_transfer_range(buf, length)) return kHostFailed;
  if (write ? f->mode == kHostOpenRead : f->mode == kHostOpenWrite) return kHostFailed;
  uint32_t position = rd32(fcb + kFcbPosition);
  int fd = f->fd;
  std::vector<uint8_t> data(length);
  ssize_t done = 0;
  if (write) {
    if (read_block(buf, data.data(), length) < length) return kHostFailed;
    if (length == 0) {
      // A write of nothing ends the file at the position, as on every DOS.
      if (::ftruncate(fd, position) != 0) return host_error(errno);
      size = position;
    }
    while (done < static_cast<ssize_t>(length)) {
      ssize_t n = ::pwrite(fd, data.data() + done, length - done, position + done);
      if (n < 0 && errno == EINTR) continue;
      // Nothing written is an error Human68k reports (a full disk, a file the host
      // refuses); a part written is the count, which the program compares.
      if (n < 0 && done == 0) return host_error(errno);
      if (n <= 0) break;
      done += n;
    }
    if (done == 0 && length != 0) return kHostDiskFull;
    if (f->date_set) set_host_time(fd, f->time, f->date);
  } else {
    while (done < static_cast<ssize_t>(length)) {
      ssize_t n = ::pread(fd, data.data() + done, length - done, position + done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && done == 0) return kHostFailed;
      if (n <= 0) break;
      done += n;
    }
    if (write_block(buf, data.data(), static_cast<uint32_t>(done)) < static_cast<uint32_t>(done)) return kHostFailed;
  }
  position += static_cast<uint32_t>(done);
  wr32(fcb + kFcbPosition, position);
  f->position = position;
  if (write && position > size) size = position;
  if (write) wr32(fcb + kFcbSize, size);
  return static_cast<int32_t>(done);
}

int32_t seek(const Request& r) {
  uint32_t fcb = r.arg22() & 0xFFFFFF;
  if (!in_ram(fcb, kFcbBytes)) return kHostFailed;
  int64_t offset = static_cast<int32_t>(r.arg18());
  int64_t position = rd32(fcb + kFcbPosition);
  int64_t size = rd32(fcb + kFcbSize);
  int64_t target = 0;
  switch (r.arg13()) {
    case 0: target = offset; break;
    case 1: target = position + offset; break;
    case 2: target = size - (offset < 0 ? -offset : offset); break;
    default: return kHostBadSeek;
  }
  if (target < 0 || target > size) return kHostBadSeek;
  wr32(fcb + kFcbPosition, static_cast<uint32_t>(target));
  if (HostOpenFile* f = file_of(fcb)) f->position = static_cast<uint32_t>(target);
  return static_cast<int32_t>(target);
}

int32_t file_date(const Request& r) {
  uint32_t fcb = r.arg22() & 0xFFFFFF;
  if (!in_ram(fcb, kFcbBytes)) return kHostFailed;
  HostOpenFile* f = file_of(fcb);
  if (!f) return kHostFailed;
  uint32_t value = r.arg18();
  if (value == 0) {
    struct stat st {};
    if (::fstat(f->fd, &st) != 0) return kHostFailed;
    uint16_t time = 0, date = 0;
    dos_time(st.st_mtime, time, date);
    return static_cast<int32_t>(static_cast<uint32_t>(date) << 16 | time);
  }
  f->date_set = 1;
  f->time = static_cast<uint16_t>(value);
  f->date = static_cast<uint16_t>(value >> 16);
  set_host_time(f->fd, f->time, f->date);
  return 0;
}

int32_t free_space(const Request& r) {
  uint32_t buf = r.arg14() & 0xFFFFFF;
  if (!in_ram(buf, 8)) return kHostFailed;
  struct statvfs vfs {};
  if (::fstatvfs(g_units[r.unit].fd, &vfs) != 0) return kHostFailed;
  // 1 KB sectors, 128 per cluster; counts above 16 bits are held at 65535, not cut.
  constexpr uint64_t kSector = 1024, kClusterSectors = 128, kCluster = kSector * kClusterSectors;
  // A cluster is 131072 bytes, so 10 GB come to 81920 clusters and are reported as 65535.
  uint64_t total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize / kCluster;
  uint64_t avail = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize / kCluster;
  if (total > 0xFFFF) total = 0xFFFF;
  if (avail > 0xFFFF) avail = 0xFFFF;
  wr16(buf, static_cast<uint32_t>(avail));
  wr16(buf + 2, static_cast<uint32_t>(total));
  wr16(buf + 4, kClusterSectors);
  wr16(buf + 6, kSector);
  // The result is a signed byte count, so from 16384 free clusters on it stays at 0x7FFFFFFF.
  uint64_t bytes = avail * kCluster;
  return static_cast<int32_t>(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes);
}

void close_units() {
  close_everything();
  for (Unit& u : g_units)
    if (u.fd >= 0) ::close(u.fd);
  g_units.clear();
}

// A file of the record opened again by its host path and mode.
FileDescriptor reopen(const HostOpenFile& f) {
  std::vector<std::string> parts = split_host_path(f.path.view());
  if (parts.empty()) return FileDescriptor();
  std::string name = parts.back();
  parts.pop_back();
  FileDescriptor folder = open_host_folder(f.unit, join_host_path(parts));
  if (!folder.ok()) return FileDescriptor();
  FileDescriptor fd(::openat(folder.fd, name.c_str(), open_flags(f.mode) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return FileDescriptor();
  return fd;
}

}  // namespace

void reset_host_drive() { close_everything(); }

void restore_host_drive() {
  for (HostOpenFile& f : state().files) {
    if (!f.used) continue;
    FileDescriptor fd = reopen(f);
    if (fd.ok()) {
      f.fd = fd.release();
    } else {
      f = HostOpenFile{};
    }
  }
  for (int i = 0; i < kHostSearches; ++i) forget_listing(i);
}

// Only stores the list; it takes effect at the next configure_host_drive.
void set_command_line_host_folders(const std::vector<std::string>& folders) { g_command_line_folders = folders; }

// Starts from nothing each time: folders from the options come first, then those of the command
// line. A folder that cannot be offered takes no unit number, so later ones move up. Returns how
// many were left out.
int configure_host_drive(std::vector<std::string>* report) {
  close_units();
  std::vector<std::string> wanted;
  for (const auto& dir : machine.options.hostdir)
    if (dir.data[0] != '\0') wanted.emplace_back(dir.data);
  wanted.insert(wanted.end(), g_command_line_folders.begin(), g_command_line_folders.end());
  int left_out = 0;
  for (const std::string& path : wanted) {
    if (static_cast<int>(g_units.size()) == kHostDriveUnits) {
      if (report) report->push_back("host folder " + path + " not offered as a drive: at most 26 host folders");
      ++left_out;
      continue;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      if (report) report->push_back("host folder " + path + " not offered as a drive: " + std::strerror(errno));
      ++left_out;
      continue;
    }
    // The unit now owns the descriptor, and close_units closes it.
    g_units.push_back(Unit{path, fd});
  }
  return left_out;
}

std::vector<std::string> host_drive_folders() {
  std::vector<std::string> out;
  for (const Unit& u : g_units) out.push_back(u.path);
  return out;
}

int host_drive_first_drive() { return g_first_drive; }

void forget_host_drive_start() { g_first_drive = -1; }

void set_host_program_service(HostProgramService service) { g_program_service = service; }

uint32_t host_drive_read8(uint32_t address) {
  // Bit 0x1000 of the address selects the port; without it a read or write ends in a bus error.
  if (address & 0x1000) return kHostDriveSignature;
  return bus_error(address, false);
}

void host_drive_write8(uint32_t address, uint32_t) {
  if (!(address & 0x1000)) {
    bus_error(address, true);
    return;
  }
  // The value written is ignored: the command is taken from regs[0] before that is cleared, and
  // the packet's address from regs[13].
  uint32_t command = machine.cpu.regs[0] & 0xFF;
  machine.cpu.regs[0] = 0;
  host_drive_request(command, machine.cpu.regs[13] & 0xFFFFFF);
}

void host_drive_request(uint32_t command, uint32_t packet) {
  command &= 0x7F;
  if (command >= kHostProgramFirst && command <= kHostProgramLast) {
    if (g_program_service && in_ram(packet, kPacketBytes)) g_program_service(command, packet);
    return;
  }
  if (command < 0x40 || command > 0x58 || !in_ram(packet, kPacketBytes)) return;
  Request r{packet, static_cast<int>(rd8(packet + 1))};
  if (command == 0x40) {
    // A system starting afresh: nothing is open, no search goes on.
    close_everything();
    uint32_t first = rd8(packet + 22);
    g_first_drive = static_cast<int>(first);
    uint32_t room = first < kHostDriveUnits ? kHostDriveUnits - first : 0;
    uint32_t units = static_cast<uint32_t>(g_units.size());
    wr8(packet + 13, units < room ? units : room);
    wr32(packet + 18, 0);
    return;
  }
  if (command >= 0x56) {
    wr32(packet + 18, 0);
    return;
  }
  if (command >= 0x53) return;  // sector access and IOCTRL: not for this drive
  if (r.unit >= static_cast<int>(g_units.size())) {
    wr32(packet + 18, static_cast<uint32_t>(kHostFailed));
    return;
  }
  int32_t result = 0;
  switch (command) {
    case 0x41: result = check_folder(r); break;
    case 0x42: result = make_folder(r); break;
    case 0x43: result = remove_entry(r, true); break;
    case 0x44: result = rename_entry(r); break;
    case 0x45: result = remove_entry(r, false); break;
    case 0x46: result = attributes(r); break;
    case 0x47: result = first_file(r); break;
    case 0x48: result = next_file(r); break;
    case 0x49: result = create_file(r); break;
    case 0x4A: result = open_file(r); break;
    case 0x4B: result = close_file(r); break;
    case 0x4C: result = transfer(r, false); break;
    case 0x4D: result = transfer(r, true); break;
    case 0x4E: result = seek(r); break;
    case 0x4F: result = file_date(r); break;
    case 0x50: result = free_space(r); break;
    case 0x51:
      if (r.arg13() == 0) wr8(packet + 13, 0x42);
      result = 0;
      break;
    case 0x52: result = kHostFailed; break;
  }
  wr32(packet + 18, static_cast<uint32_t>(result));
}

namespace {
uint32_t wide_bus_error_read(uint32_t a) { return bus_error(a, false); }
void wide_bus_error_write(uint32_t a, uint32_t) { bus_error(a, true); }
}  // namespace

void install_host_drive_port() {
  install_io_slot(15, {host_drive_read8, wide_bus_error_read, wide_bus_error_read, host_drive_write8,
                       wide_bus_error_write, wide_bus_error_write});
}

}  // namespace koru
