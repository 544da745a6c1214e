// The host drive's port and the requests of KORUDRV.SYS carried out on the host folders.

#include "storage/host_drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>

#include "cpu/memory.h"
#include "machine/machine_state.h"
#include "storage/dos_time.h"
#include "storage/sjis_name.h"

namespace koru {
namespace {

// ---- units and the tables of open files and searches ----

struct Unit {
  std::string path;
  int fd = -1;  // the folder, opened once; every name is resolved from it
};

struct OpenFile {
  bool used = false;
  int unit = 0;
  std::vector<std::string> path;  // host names from the unit's folder down to the file
  uint32_t sequence = 0;
  uint32_t key = 0;
  bool date_set = false;  // a date given by the program, kept over later writes
  uint16_t time = 0, date = 0;
};

// What a search needs to find its next entry: the folder is enumerated again each time.
struct Search {
  uint32_t id = 0;
  int unit = 0;
  std::vector<std::string> folder;
  std::string stem_pattern, ext_pattern;  // 18 and 3 bytes, '?' any byte
  uint8_t mask = 0;
};
constexpr std::size_t kSearches = 64;

std::vector<std::string> g_command_line_folders;
int g_first_drive = -1;
HostProgramService g_program_service;
std::vector<Unit> g_units;
OpenFile g_files[kHostOpenFiles];
uint32_t g_next_key = 1;
Search g_searches[kSearches];
uint32_t g_next_search = 1;

// ---- emulated memory ----

// Packets, name structures, control blocks and search buffers must lie in main memory.
bool in_ram(uint32_t address, uint32_t bytes) {
  return machine.ram && static_cast<uint64_t>(address) + bytes <= machine.ram_size;
}
// Transfer buffers may also lie in graphic or text video memory.
bool in_transfer_range(uint32_t a, uint32_t n) {
  uint64_t end = static_cast<uint64_t>(a) + n;
  return in_ram(a, n) || (a >= 0xC00000 && end <= 0xD00000) || (a >= 0xE00000 && end <= 0xE80000);
}
uint32_t rd8(uint32_t a) { return *host_ptr(a); }
uint32_t rd32(uint32_t a) { return load_be32(host_ptr(a)); }
void wr8(uint32_t a, uint32_t v) { store_8(host_ptr(a), v); }
void wr16(uint32_t a, uint32_t v) { store_be16(host_ptr(a), v); }
void wr32(uint32_t a, uint32_t v) { store_be32(host_ptr(a), v); }

constexpr uint32_t kPacketBytes = 26;
constexpr uint32_t kNameBytes = 88;
constexpr uint32_t kFcbBytes = 96;
constexpr uint32_t kFilesBytes = 53;

// ---- control block fields ----
constexpr uint32_t kFcbPosition = 6;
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

bool safe_component(const std::string& c) {
  return !c.empty() && c != "." && c != ".." && c.find('/') == std::string::npos && c.find('\0') == std::string::npos;
}

std::string field_text(uint32_t a, uint32_t n) {
  std::string s;
  for (uint32_t i = 0; i < n; ++i) {
    char c = static_cast<char>(rd8(a + i));
    if (c == ' ' || c == '\0') break;
    s.push_back(c);
  }
  return s;
}

std::string pattern_text(uint32_t a, uint32_t n) {
  std::string s;
  for (uint32_t i = 0; i < n; ++i) {
    char c = static_cast<char>(rd8(a + i));
    s.push_back(c == '\0' ? ' ' : c);
  }
  return s;
}

EmulatedName read_name(uint32_t a) {
  EmulatedName out;
  if (!in_ram(a, kNameBytes)) return out;
  std::string part;
  for (uint32_t i = 0; i < 65; ++i) {
    uint8_t c = static_cast<uint8_t>(rd8(a + 2 + i));
    if (c == 0) break;
    if (c == 0x09) {
      if (!part.empty()) out.folder.push_back(part);
      part.clear();
    } else {
      part.push_back(static_cast<char>(c));
    }
  }
  if (!part.empty()) out.folder.push_back(part);
  for (const std::string& c : out.folder)
    if (!safe_component(c)) return out;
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

// An entry of a host folder as the emulated system may see it.
struct Listed {
  std::string sjis;
  std::string host;
  struct stat st;
};

// Folders and regular files only: symbolic links are never followed, so they are not
// shown either. Names without a faithful Shift JIS form, or outside Human68k's rules,
// are left out rather than shown mangled.
bool list_folder(int folder_fd, std::vector<Listed>& out) {
  out.clear();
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
    Listed l{*sjis, host, {}};
    if (::fstatat(folder_fd, host.c_str(), &l.st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(l.st.st_mode) && !S_ISDIR(l.st.st_mode)) continue;
    out.push_back(std::move(l));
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
  std::vector<Listed> entries;
  if (!list_folder(folder_fd, entries)) return {};
  std::string want = sjis_upper(sjis);
  for (const Listed& l : entries)
    if (sjis_upper(l.sjis) == want) return l.host;
  return {};
}

FileDescriptor open_subfolder(int folder_fd, const std::string& host) {
  return FileDescriptor(::openat(folder_fd, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder of a name, opened, with the host names of its components.
FileDescriptor open_folder(int unit, const std::vector<std::string>& sjis_parts, std::vector<std::string>* host_parts) {
  FileDescriptor fd(::openat(g_units[unit].fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (const std::string& part : sjis_parts) {
    if (!fd.ok()) break;
    std::string host = find_host_name(fd.fd, part);
    if (host.empty()) return FileDescriptor();
    fd = open_subfolder(fd.fd, host);
    if (host_parts) host_parts->push_back(host);
  }
  return fd;
}

// A file by its host path from the unit's folder.
FileDescriptor open_host_path(int unit, const std::vector<std::string>& path, int flags) {
  if (unit < 0 || unit >= static_cast<int>(g_units.size()) || path.empty()) return FileDescriptor();
  FileDescriptor fd(::openat(g_units[unit].fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (std::size_t i = 0; i + 1 < path.size() && fd.ok(); ++i) fd = open_subfolder(fd.fd, path[i]);
  if (!fd.ok()) return fd;
  return FileDescriptor(::openat(fd.fd, path.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666));
}

// ---- times ----

void set_host_time(int fd, uint16_t time, uint16_t date) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = host_time(time, date);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ::futimens(fd, times);
}

uint8_t attributes_of(const struct stat& st) {
  uint8_t a = S_ISDIR(st.st_mode) ? 0x10 : 0x20;
  if (!(st.st_mode & S_IWUSR)) a |= 0x01;
  return a;
}

// ---- the open-file table ----

OpenFile* file_of(uint32_t fcb) {
  uint32_t key = rd32(fcb + kFcbKey);
  for (OpenFile& f : g_files)
    if (f.used && f.key == key && key != 0) return &f;
  return nullptr;
}

// A free slot, or else the one opened longest ago.
OpenFile& take_slot() {
  OpenFile* best = &g_files[0];
  for (OpenFile& f : g_files) {
    if (!f.used) return f;
    if (f.sequence < best->sequence) best = &f;
  }
  return *best;
}

void fill_fcb(uint32_t fcb, int unit, const std::vector<std::string>& path, const struct stat& st) {
  OpenFile& f = take_slot();
  f = OpenFile{};
  f.used = true;
  f.unit = unit;
  f.path = path;
  f.key = g_next_key++;
  if (g_next_key == 0) g_next_key = 1;
  f.sequence = f.key;
  uint16_t time = 0, date = 0;
  dos_time(st.st_mtime, time, date);
  wr32(fcb + kFcbPosition, 0);
  wr16(fcb + kFcbTime, time);
  wr16(fcb + kFcbDate, date);
  wr32(fcb + kFcbSize, static_cast<uint32_t>(st.st_size > 0x7FFFFFFF ? 0x7FFFFFFF : st.st_size));
  wr32(fcb + kFcbKey, f.key);
  wr32(fcb + kFcbUnit, static_cast<uint32_t>(unit));
}

// ---- the commands; each returns the packet's result ----

struct Request {
  uint32_t packet;
  int unit;
  uint32_t arg13() const { return rd8(packet + 13); }
  uint32_t arg14() const { return rd32(packet + 14); }
  uint32_t arg18() const { return rd32(packet + 18); }
  uint32_t arg22() const { return rd32(packet + 22); }
};

int32_t check_folder(const Request& r) {
  EmulatedName n = read_name(r.arg14() & 0xFFFFFF);
  if (!n.valid) return kHostNotFound;
  if (!n.name.empty()) n.folder.push_back(n.name);
  return open_folder(r.unit, n.folder, nullptr).ok() ? 0 : kHostNotFound;
}

// The folder of a name and the host name of its last part (empty when it does not exist).
struct Resolved {
  FileDescriptor folder;
  std::vector<std::string> host_folder;
  std::string host_name;
  EmulatedName name;
};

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
  bool same_entry = !to->host_name.empty() &&
                    ::fstatat(from->folder.fd, from->host_name.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 &&
                    ::fstatat(to->folder.fd, to->host_name.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 &&
                    a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  if (!to->host_name.empty() && !same_entry) return kHostFailed;  // never replaces a file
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
  if (want != 0xFF) {
    mode_t mode = st.st_mode & 07777;
    mode = want & 0x01 ? mode & ~static_cast<mode_t>(0222) : mode | S_IWUSR;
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

void put_found(uint32_t buf, uint8_t attr, const struct stat* st, const std::string& name) {
  uint16_t time = 0, date = 0;
  if (st) dos_time(st->st_mtime, time, date);
  wr8(buf + kFilesAttr, attr);
  wr16(buf + kFilesTime, time);
  wr16(buf + kFilesDate, date);
  wr32(buf + kFilesSize,
       st && S_ISREG(st->st_mode) ? static_cast<uint32_t>(st->st_size > 0x7FFFFFFF ? 0x7FFFFFFF : st->st_size) : 0);
  for (uint32_t i = 0; i < 23; ++i) wr8(buf + kFilesName + i, i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
}

// The volume name: the folder's own name, cut to whole characters.
std::string volume_label(int unit) {
  std::string path = g_units[unit].path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::optional<std::string> sjis = utf8_to_sjis(path.substr(path.rfind('/') + 1));
  if (!sjis) return "HOST";
  std::string out;
  for (std::size_t i = 0; i < sjis->size();) {
    std::size_t n = sjis_lead(static_cast<uint8_t>((*sjis)[i])) ? 2 : 1;
    if (out.size() + n > 21) break;
    out += sjis->substr(i, n);
    i += n;
  }
  return out;
}

int32_t next_match(const Search& s, uint32_t buf) {
  uint32_t ordinal = rd32(buf + kFilesOrdinal);
  if (s.mask & 0x08) {
    if (ordinal != 0) return kHostNotFound;
    put_found(buf, 0x08, nullptr, volume_label(s.unit));
    wr32(buf + kFilesOrdinal, 1);
    return 0;
  }
  FileDescriptor folder = open_folder(s.unit, {}, nullptr);
  for (const std::string& part : s.folder)
    if (folder.ok()) folder = open_subfolder(folder.fd, part);
  std::vector<Listed> entries;
  if (!folder.ok() || !list_folder(folder.fd, entries)) return kHostNotFound;
  uint32_t counted = 0;
  for (const Listed& l : entries) {
    bool is_folder = S_ISDIR(l.st.st_mode);
    if (is_folder ? !(s.mask & 0x10) : !(s.mask & 0x20)) continue;
    if (!pattern_matches(l.sjis, s.stem_pattern, s.ext_pattern)) continue;
    if (counted++ != ordinal) continue;
    put_found(buf, attributes_of(l.st), &l.st, l.sjis);
    wr32(buf + kFilesOrdinal, ordinal + 1);
    return 0;
  }
  return kHostNotFound;
}

int32_t first_file(const Request& r) {
  uint32_t buf = r.arg18() & 0xFFFFFF;
  if (!in_ram(buf, kFilesBytes)) return kHostFailed;
  EmulatedName n = read_name(r.arg14() & 0xFFFFFF);
  if (!n.valid) return kHostNotFound;
  Search s;
  s.unit = r.unit;
  s.mask = static_cast<uint8_t>(r.arg13());
  s.stem_pattern = n.stem_pattern;
  s.ext_pattern = n.ext_pattern;
  FileDescriptor folder = open_folder(r.unit, n.folder, &s.folder);
  if (!folder.ok()) return kHostNotFound;
  s.id = g_next_search++;
  if (g_next_search == 0) g_next_search = 1;
  g_searches[s.id % kSearches] = s;
  wr32(buf + kFilesSearch, s.id);
  wr32(buf + kFilesOrdinal, 0);
  return next_match(g_searches[s.id % kSearches], buf);
}

int32_t next_file(const Request& r) {
  uint32_t buf = r.arg18() & 0xFFFFFF;
  if (!in_ram(buf, kFilesBytes)) return kHostFailed;
  uint32_t id = rd32(buf + kFilesSearch);
  const Search& s = g_searches[id % kSearches];
  if (id == 0 || s.id != id || s.unit != r.unit) return kHostNotFound;
  return next_match(s, buf);
}

int32_t create_file(const Request& r) {
  uint32_t fcb = r.arg22() & 0xFFFFFF;
  if (!in_ram(fcb, kFcbBytes)) return kHostFailed;
  std::optional<Resolved> n = resolve(r.unit, r.arg14());
  if (!n) return kHostNotFound;
  bool replace = (r.arg18() & 0xFF) != 0;
  std::string host = n->host_name;
  if (host.empty()) {
    if (!human_name_fits(n->name.name)) return kHostFailed;
    std::optional<std::string> utf8 = sjis_to_utf8(n->name.name);
    if (!utf8) return kHostFailed;
    host = *utf8;
  } else if (!replace) {
    return kHostFailed;
  }
  // Non-blocking, so that a FIFO of that name cannot stall the machine.
  FileDescriptor fd(::openat(n->folder.fd, host.c_str(),
                             O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | (replace ? 0 : O_EXCL), 0666));
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.fd, &st) != 0) return kHostFailed;
  if (!S_ISREG(st.st_mode) || ::ftruncate(fd.fd, 0) != 0) return kHostFailed;
  st.st_size = 0;
  std::vector<std::string> path = n->host_folder;
  path.push_back(host);
  fill_fcb(fcb, r.unit, path, st);
  return 0;
}

int32_t open_file(const Request& r) {
  uint32_t fcb = r.arg22() & 0xFFFFFF;
  if (!in_ram(fcb, kFcbBytes)) return kHostFailed;
  std::optional<Resolved> n = resolve(r.unit, r.arg14());
  if (!n || n->host_name.empty()) return kHostNotFound;
  FileDescriptor fd(::openat(n->folder.fd, n->host_name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd.ok() || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) return kHostNotFound;
  std::vector<std::string> path = n->host_folder;
  path.push_back(n->host_name);
  fill_fcb(fcb, r.unit, path, st);
  return 0;
}

int32_t close_file(const Request& r) {
  uint32_t fcb = r.arg22() & 0xFFFFFF;
  if (!in_ram(fcb, kFcbBytes)) return kHostFailed;
  OpenFile* f = file_of(fcb);
  if (!f) return kHostFailed;
  if (f->date_set) {
    FileDescriptor fd = open_host_path(f->unit, f->path, O_RDONLY | O_NONBLOCK);
    if (fd.ok()) set_host_time(fd.fd, f->time, f->date);
  }
  *f = OpenFile{};
  return 0;
}

int32_t transfer(const Request& r, bool write) {
  uint32_t fcb = r.arg22() & 0xFFFFFF;
  if (!in_ram(fcb, kFcbBytes)) return kHostFailed;
  OpenFile* f = file_of(fcb);
  if (!f) return kHostFailed;
  uint32_t buf = r.arg14() & 0xFFFFFF;
  uint32_t length = r.arg18();
  uint32_t size = rd32(fcb + kFcbSize);
  if (static_cast<int32_t>(length) < 0 || length > 0x0FFFFFFE) length = size;
  if (!in_transfer_range(buf, length)) return kHostFailed;
  uint32_t position = rd32(fcb + kFcbPosition);
  FileDescriptor fd = open_host_path(f->unit, f->path, (write ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
  if (!fd.ok()) return kHostFailed;
  std::vector<uint8_t> data(length);
  ssize_t done = 0;
  if (write) {
    for (uint32_t i = 0; i < length; ++i)
      data[i] = static_cast<uint8_t>(in_ram(buf, length) ? rd8(buf + i) : bus_read8(buf + i));
    if (length == 0) {
      // A write of nothing ends the file at the position, as on every DOS.
      if (::ftruncate(fd.fd, position) != 0) return kHostFailed;
      size = position;
    }
    while (done < static_cast<ssize_t>(length)) {
      ssize_t n = ::pwrite(fd.fd, data.data() + done, length - done, position + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    if (done == 0 && length != 0) return kHostFailed;
    if (f->date_set) set_host_time(fd.fd, f->time, f->date);
  } else {
    while (done < static_cast<ssize_t>(length)) {
      ssize_t n = ::pread(fd.fd, data.data() + done, length - done, position + done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += n;
    }
    if (done < 0) return kHostFailed;
    for (ssize_t i = 0; i < done; ++i) {
      if (in_ram(buf, length)) {
        wr8(buf + static_cast<uint32_t>(i), data[i]);
      } else {
        bus_write8(buf + static_cast<uint32_t>(i), data[i]);
      }
    }
  }
  position += static_cast<uint32_t>(done);
  wr32(fcb + kFcbPosition, position);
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
  return static_cast<int32_t>(target);
}

int32_t file_date(const Request& r) {
  uint32_t fcb = r.arg22() & 0xFFFFFF;
  if (!in_ram(fcb, kFcbBytes)) return kHostFailed;
  OpenFile* f = file_of(fcb);
  if (!f) return kHostFailed;
  FileDescriptor fd = open_host_path(f->unit, f->path, O_RDONLY | O_NONBLOCK);
  if (!fd.ok()) return kHostFailed;
  uint32_t value = r.arg18();
  if (value == 0) {
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) return kHostFailed;
    uint16_t time = 0, date = 0;
    dos_time(st.st_mtime, time, date);
    return static_cast<int32_t>(static_cast<uint32_t>(date) << 16 | time);
  }
  f->date_set = true;
  f->time = static_cast<uint16_t>(value);
  f->date = static_cast<uint16_t>(value >> 16);
  set_host_time(fd.fd, f->time, f->date);
  return 0;
}

int32_t free_space(const Request& r) {
  uint32_t buf = r.arg14() & 0xFFFFFF;
  if (!in_ram(buf, 8)) return kHostFailed;
  struct statvfs vfs {};
  if (::fstatvfs(g_units[r.unit].fd, &vfs) != 0) return kHostFailed;
  // 1 KB sectors, 128 per cluster; counts above 16 bits are held at 65535, not cut.
  constexpr uint64_t kSector = 1024, kClusterSectors = 128, kCluster = kSector * kClusterSectors;
  uint64_t total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize / kCluster;
  uint64_t avail = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize / kCluster;
  if (total > 0xFFFF) total = 0xFFFF;
  if (avail > 0xFFFF) avail = 0xFFFF;
  wr16(buf, static_cast<uint32_t>(avail));
  wr16(buf + 2, static_cast<uint32_t>(total));
  wr16(buf + 4, kClusterSectors);
  wr16(buf + 6, kSector);
  uint64_t bytes = avail * kCluster;
  return static_cast<int32_t>(bytes > 0x7FFFFFFF ? 0x7FFFFFFF : bytes);
}

void close_units() {
  for (Unit& u : g_units)
    if (u.fd >= 0) ::close(u.fd);
  g_units.clear();
  for (OpenFile& f : g_files) f = OpenFile{};
  for (Search& s : g_searches) s = Search{};
}

}  // namespace

void set_command_line_host_folders(const std::vector<std::string>& folders) { g_command_line_folders = folders; }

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
  if (address & 0x1000) return kHostDriveSignature;
  return bus_error(address, false);
}

void host_drive_write8(uint32_t address, uint32_t) {
  if (!(address & 0x1000)) {
    bus_error(address, true);
    return;
  }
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
    for (OpenFile& f : g_files) f = OpenFile{};
    for (Search& s : g_searches) s = Search{};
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

}  // namespace koru
