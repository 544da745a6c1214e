// koru-disk: makes Human68k disk images and moves files between them and the host.
//
//   koru-disk new FILE.xdf              a blank formatted 2HD floppy image
//   koru-disk new FILE.hdf --size MB    a blank formatted SASI hard-disk image
//   koru-disk ls IMAGE [PATH]           the files of a folder
//   koru-disk get IMAGE PATH [HOSTFILE] copies a file out (its date kept)
//   koru-disk put IMAGE HOSTFILE [PATH] copies a file in (its date kept); KORUDRV.SYS,
//                                       when not found as given, is the one beside koru
//   koru-disk rm IMAGE PATH             removes a file or an empty folder
//   koru-disk mkdir IMAGE PATH          makes a folder
//
// Names are given and shown in UTF-8 and kept in Shift JIS; "." and ".." are no names.
// An image is a regular file (a device, a pipe or a folder is refused). A changed image
// is written to a new file that then replaces the old one, so a failure leaves the image
// as it was; the new files a killed run left ("IMAGE.new-PID") are removed at the next.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "base/safe_file.h"
#include "base/user_file.h"
#include "storage/dos_time.h"
#include "storage/fat_volume.h"
#include "storage/sjis_name.h"

namespace {

using namespace koru;

constexpr const char* kUsage =
    "usage: koru-disk new FILE.xdf | new FILE.hdf --size MB\n"
    "       koru-disk ls IMAGE [PATH] | get IMAGE PATH [HOSTFILE] | put IMAGE HOSTFILE [PATH]\n"
    "       koru-disk rm IMAGE PATH | mkdir IMAGE PATH\n"
    "exit status: 0 done; 1 the command failed (the message says why); 2 bad arguments\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int fail(const std::string& what) {
  std::fprintf(stderr, "koru-disk: %s\n", what.c_str());
  return 1;
}

// The largest image: a SASI unit addresses 2^21 records of 256 bytes.
constexpr std::size_t kMostImageBytes = std::size_t{1} << 29;

// A regular file of at most `limit` bytes, read whole. A folder, a pipe or a device is
// refused without being waited on or read, and a larger file without being read.
bool read_host_file(const std::string& path, std::size_t limit, std::vector<uint8_t>& out, std::string& why) {
  int fd = open_regular_file(path, O_RDONLY, &why);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) why = std::strerror(errno);
  if (ok && static_cast<uint64_t>(st.st_size) > limit) {
    why = "it is " + std::to_string(st.st_size) + " bytes, more than the " + std::to_string(limit) + " that fit";
    ok = false;
  }
  if (ok) out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (ok && got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      why = std::strerror(errno);
      ok = false;
    }
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);  // a file that shrank meanwhile
  ::close(fd);
  return ok;
}

// The file a save writes: a symbolic link's target (safe_file.h follows it).
std::string saved_path(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  std::filesystem::path target = std::filesystem::canonical(path, ec);
  return ec ? path : target.string();
}

// The "NAME.new-PID" files that a killed run of this tool (or of koru) left beside a file
// it saves are removed, as koru does at its start.
void remove_interrupted_saves(const std::string& path) {
  std::filesystem::path p(saved_path(path));
  remove_stale_temporaries(p.parent_path().string(), {p.filename().string()});
}

bool ends_with(const std::string& s, const char* tail) {
  std::size_t n = std::strlen(tail);
  if (s.size() < n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

// A path inside the image ("/BIN/FORMAT.X" or "BIN\FORMAT.X") as Shift JIS components.
bool image_path(const std::string& utf8, std::vector<std::string>& out, std::string& why) {
  out.clear();
  std::string part;
  auto flush = [&] {
    if (part.empty()) return true;
    // "." and ".." are the entries every folder holds for itself and its parent: a name
    // through them would remove or overwrite a folder behind its own entry.
    if (part == "." || part == "..") {
      why = "\"" + utf8 + "\": a name with \".\" or \"..\" in it is not taken";
      return false;
    }
    std::optional<std::string> sjis = utf8_to_sjis(part);
    if (!sjis) {
      why = "the name \"" + part + "\" has no Shift JIS form";
      return false;
    }
    out.push_back(*sjis);
    part.clear();
    return true;
  };
  for (char c : utf8) {
    if (c == '/' || c == '\\') {
      if (!flush()) return false;
    } else {
      part.push_back(c);
    }
  }
  return flush();
}

std::string shown(const std::string& sjis) {
  std::optional<std::string> utf8 = sjis_to_utf8(sjis);
  return utf8 ? *utf8 : "?";
}

std::optional<FatVolume> open_image(const std::string& path, std::string& why) {
  remove_interrupted_saves(path);
  std::vector<uint8_t> bytes;
  if (!read_host_file(path, kMostImageBytes, bytes, why)) {
    why = path + ": " + why;
    return std::nullopt;
  }
  std::optional<FatVolume> v = FatVolume::open(std::move(bytes), &why);
  if (!v) why = path + ": " + why;
  return v;
}

bool save_image(const std::string& path, const FatVolume& v, std::string& why) {
  // Replacing by rename would get past a write-protected image: one is left alone.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !(st.st_mode & S_IWUSR)) {
    why = path + ": the image is write-protected";
    return false;
  }
  const std::vector<uint8_t>& b = v.image();
  if (write_file_replacing(path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()), &why))
    return true;
  why = path + ": " + why;
  return false;
}

// The driver is installed beside koru, which is where this tool is installed too.
std::string beside_program(const std::string& name) {
  char exe[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  std::string path(exe, static_cast<std::size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + name;
}

std::string base_name(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int cmd_new(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string path = argv[2];
  remove_interrupted_saves(path);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return fail(path + ": exists; remove it first");
  std::vector<uint8_t> bytes;
  if (ends_with(path, ".xdf")) {
    if (argc != 3) return usage();
    bytes = FatVolume::blank_floppy();
  } else if (ends_with(path, ".hdf")) {
    if (argc != 5 || std::strcmp(argv[3], "--size") != 0) return fail("a hard-disk image needs --size MB");
    char* end = nullptr;
    long mb = std::strtol(argv[4], &end, 10);
    std::string why;
    std::optional<std::vector<uint8_t>> hd =
        *end == 0 && mb > 0 && mb <= 63 ? FatVolume::blank_hard_disk(static_cast<uint32_t>(mb), &why) : std::nullopt;
    if (!hd) return fail("the size must be 1 to 63 MB");
    bytes = std::move(*hd);
  } else {
    return fail(path + ": the name must end in .xdf (floppy) or .hdf (hard disk)");
  }
  std::string why;
  if (!write_file_replacing(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), &why))
    return fail(path + ": " + why);
  return 0;
}

int cmd_ls(int argc, char** argv) {
  if (argc != 3 && argc != 4) return usage();
  std::string why;
  std::optional<FatVolume> v = open_image(argv[2], why);
  if (!v) return fail(why);
  std::vector<std::string> folder;
  if (argc == 4 && !image_path(argv[3], folder, why)) return fail(why);
  std::vector<FatEntry> entries;
  if (!v->list(folder, entries, &why)) return fail(why);
  for (const FatEntry& e : entries) {
    char line[160];
    std::string size = e.attr & kAttrFolder ? "<DIR>" : std::to_string(e.size);
    std::snprintf(line, sizeof line, "%10s  %04d-%02d-%02d %02d:%02d  ", size.c_str(), (e.date >> 9) + 1980,
                  e.date >> 5 & 15, e.date & 31, e.time >> 11, e.time >> 5 & 63);
    std::printf("%s%s\n", line, shown(e.name).c_str());
  }
  return 0;
}

int cmd_get(int argc, char** argv) {
  if (argc != 4 && argc != 5) return usage();
  std::string why;
  std::optional<FatVolume> v = open_image(argv[2], why);
  if (!v) return fail(why);
  std::vector<std::string> path;
  if (!image_path(argv[3], path, why)) return fail(why);
  std::optional<FatEntry> e = v->find(path, &why);
  if (!e) return fail(std::string(argv[3]) + ": " + why);
  std::vector<uint8_t> data;
  if (!v->read(*e, data, &why)) return fail(std::string(argv[3]) + ": " + why);
  std::string host = argc == 5 ? argv[4] : shown(e->name);
  struct stat st {};
  if (::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) host.append("/").append(shown(e->name));
  remove_interrupted_saves(host);
  if (!write_file_replacing(host, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), &why))
    return fail(host + ": " + why);
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = host_time(e->time, e->date);
  times[0].tv_nsec = times[1].tv_nsec = 0;
  utimensat(AT_FDCWD, host.c_str(), times, 0);
  return 0;
}

int cmd_put(int argc, char** argv) {
  if (argc != 4 && argc != 5) return usage();
  std::string why;
  std::optional<FatVolume> v = open_image(argv[2], why);
  if (!v) return fail(why);
  std::string host = argv[3];
  struct stat st {};
  if (::stat(host.c_str(), &st) != 0 && base_name(host) == "KORUDRV.SYS") host = beside_program("KORUDRV.SYS");
  std::vector<uint8_t> data;
  if (!read_host_file(host, kMostImageBytes, data, why)) return fail(std::string(argv[3]) + ": " + why);
  if (::stat(host.c_str(), &st) != 0) return fail(std::string(argv[3]) + ": " + std::strerror(errno));
  std::vector<std::string> path;
  if (!image_path(argc == 5 ? argv[4] : "", path, why)) return fail(why);
  std::optional<FatEntry> target = path.empty() ? std::nullopt : v->find(path, nullptr);
  if (path.empty() || (target && (target->attr & kAttrFolder))) {
    std::vector<std::string> name;
    if (!image_path(base_name(host), name, why)) return fail(why);
    path.push_back(name.back());
  }
  uint16_t time = 0, date = 0;
  dos_time(st.st_mtime, time, date);
  if (!v->write(path, data, time, date, &why)) return fail(why);
  return save_image(argv[2], *v, why) ? 0 : fail(why);
}

int cmd_change(int argc, char** argv, bool make) {
  if (argc != 4) return usage();
  std::string why;
  std::optional<FatVolume> v = open_image(argv[2], why);
  if (!v) return fail(why);
  std::vector<std::string> path;
  if (!image_path(argv[3], path, why)) return fail(why);
  uint16_t time = 0, date = 0;
  dos_time(std::time(nullptr), time, date);
  bool ok = make ? v->make_folder(path, time, date, &why) : v->remove(path, &why);
  if (!ok) return fail(std::string(argv[3]) + ": " + why);
  return save_image(argv[2], *v, why) ? 0 : fail(why);
}

int run(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string cmd = argv[1];
  if (cmd == "--help" || cmd == "-h") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (cmd == "new") return cmd_new(argc, argv);
  if (cmd == "ls") return cmd_ls(argc, argv);
  if (cmd == "get") return cmd_get(argc, argv);
  if (cmd == "put") return cmd_put(argc, argv);
  if (cmd == "rm") return cmd_change(argc, argv, false);
  if (cmd == "mkdir") return cmd_change(argc, argv, true);
  return usage();
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever gives out (memory, say) ends the run with a message, never with an abort:
  // the image is only replaced after everything succeeded.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}
