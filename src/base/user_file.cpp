// Reading and replacing the user files: the checks that a file is KORU's own, reads that
// never block, and the reports of files KORU must leave alone.

#include "base/user_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "base/paths.h"
#include "base/safe_file.h"

namespace koru {
namespace {

struct UserFiles {
  std::set<std::string> protected_paths;
  std::set<std::string> said;
  int failures = 0;
  bool saving = true;
  std::function<void(std::string_view)> sink;
};

UserFiles& files() {
  static UserFiles f;
  return f;
}

std::string reason_of(int error) { return std::strerror(error); }

// Why a file of this type is no file KORU reads or replaces.
std::string not_regular(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
  if (S_ISFIFO(mode)) return "it is a pipe, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

// The canonical form of a path whose last part need not exist; the path itself when
// even its folder cannot be resolved.
std::string canonical_or_same(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : p.string();
}

bool inside_folder(const std::string& path, const std::string& folder) {
  std::string f = canonical_or_same(folder.empty() ? std::string(".") : folder);
  if (!f.empty() && f.back() != '/') f += '/';
  return path.compare(0, f.size(), f) == 0;
}

// The first line of an existing file, up to `n` characters; false with the reason when
// it cannot be read.
bool first_line_of(const std::string& path, std::size_t n, std::string& line, std::string& reason) {
  UserFileRead r = read_user_file(path, n);
  if (r.status != UserFileRead::kRead) {
    reason = r.reason;
    return false;
  }
  line = r.data.substr(0, r.data.find('\n'));
  return true;
}

// Whether KORU may replace the file at `path` (a symbolic link already followed); the
// reason when not.
bool may_replace(const std::string& path, const OwnedFile& rule, std::string& reason) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;  // a new file
    reason = reason_of(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = not_regular(st.st_mode);
    return false;
  }
  // A file nobody may write has been made read-only on purpose (root may write anyway).
  if ((st.st_mode & 0222) == 0) {
    reason = "it is read-only";
    return false;
  }
  if (::access(path.c_str(), W_OK) != 0) {
    reason = "KORU may not write it (" + reason_of(errno) + ")";
    return false;
  }
  if (st.st_size == 0) return true;  // nothing in it to lose
  if (static_cast<uint64_t>(st.st_size) > rule.max_size) {
    reason = "it is " + std::to_string(st.st_size) + " bytes, larger than " + std::string(rule.what) +
             " KORU writes there (" + std::to_string(rule.max_size) + " bytes), so it is not KORU's";
    return false;
  }
  if (!rule.first_line.empty()) {
    std::string line;
    if (!first_line_of(path, 4096, line, reason)) return false;
    if (!line.starts_with(rule.first_line)) {
      reason =
          "it is not a file KORU wrote (its first line does not begin with \"" + std::string(rule.first_line) + "\")";
      return false;
    }
  }
  return true;
}

bool process_alive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM); }

}  // namespace

UserFileRead read_user_file(const std::string& path, std::size_t limit) {
  UserFileRead r;
  // Without blocking: a pipe or a terminal given as a file name must not stop the program.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    r.status = errno == ENOENT ? UserFileRead::kMissing : UserFileRead::kFailed;
    r.reason = reason_of(errno);
    return r;
  }
  struct stat st {};
  bool known = ::fstat(fd, &st) == 0;
  if (!known || !S_ISREG(st.st_mode)) {
    r.status = UserFileRead::kFailed;
    r.reason = known ? not_regular(st.st_mode) : reason_of(errno);
    ::close(fd);
    return r;
  }
  r.size = static_cast<uint64_t>(st.st_size);
  std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(r.size, limit));
  r.data.resize(want);
  std::size_t got = 0;
  while (got < want) {
    ssize_t n = ::read(fd, r.data.data() + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.status = UserFileRead::kFailed;
      r.reason = reason_of(errno);
      ::close(fd);
      r.data.clear();
      return r;
    }
    if (n == 0) break;  // the file shrank meanwhile
    got += static_cast<std::size_t>(n);
  }
  r.data.resize(got);
  ::close(fd);
  r.status = UserFileRead::kRead;
  return r;
}

void report_unreadable(const std::string& path, std::string_view what, std::string_view reason) {
  protect_file(path);
  report_file_problem("cannot read " + std::string(what) + " " + path + ": " + std::string(reason) +
                      ". The run goes on without it, and the file is left as it is.");
}

void protect_file(const std::string& path) { files().protected_paths.insert(canonical_or_same(path)); }

bool is_protected(const std::string& path) { return files().protected_paths.count(canonical_or_same(path)) != 0; }

bool may_write_over(const std::string& path, const OwnedFile& rule, std::string& target, std::string& reason) {
  target = path;
  std::error_code ec;
  if (std::filesystem::is_symlink(path, ec)) {
    target = canonical_or_same(path);
    if (!inside_folder(target, program_paths().start_folder) && !inside_folder(target, data_folder(program_paths()))) {
      reason = "it is a symbolic link to " + target + ", outside the start folder";
      target = path;
      return false;
    }
  }
  if (is_protected(target)) {
    reason = "it could not be read at start, so it is left as it is";
    return false;
  }
  if (!may_replace(target, rule, reason)) {
    reason += "; it is left as it is";
    return false;
  }
  return true;
}

bool save_user_file(const std::string& path, std::string_view data, const OwnedFile& rule) {
  if (!files().saving && !rule.quiet) return true;
  std::string target;
  std::string reason;
  if (may_write_over(path, rule, target, reason) && write_file_replacing(target, data, &reason)) return true;
  if (rule.quiet) return false;
  ++files().failures;
  // A file that could not be read was reported then, with the word that it stays.
  if (!is_protected(target)) {
    report_file_problem("did not save " + std::string(rule.what) + " to " + target + ": " + reason + ".");
  }
  return false;
}

int save_failures() { return files().failures; }

void set_saving(bool on) { files().saving = on; }

void set_file_message_sink(std::function<void(std::string_view)> sink) { files().sink = std::move(sink); }

void report_file_problem(const std::string& text) {
  if (!files().said.insert(text).second) return;
  if (files().sink) {
    files().sink(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

int remove_stale_temporaries(const std::string& folder, std::initializer_list<std::string_view> names) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string_view entry = e->d_name;
    for (std::string_view name : names) {
      std::string prefix = std::string(name) + ".new-";
      if (!entry.starts_with(prefix)) continue;
      std::string_view digits = entry.substr(prefix.size());
      if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        continue;
      }
      if (process_alive(std::stol(std::string(digits)))) continue;  // a save under way
      std::string path = (folder.empty() ? std::string() : folder + "/") + std::string(entry);
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::unlink(path.c_str()) == 0) ++removed;
    }
  }
  ::closedir(dir);
  return removed;
}

void reset_user_files() {
  UserFiles& f = files();
  f.protected_paths.clear();
  f.said.clear();
  f.failures = 0;
  f.saving = true;
}

}  // namespace koru
