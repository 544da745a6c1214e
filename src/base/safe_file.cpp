// Writing a file through a new file in the same folder and a rename over the old one.

#include "base/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/startup_log.h"
#include "base/user_file.h"

namespace koru {
namespace {

// A symbolic link (a settings file kept elsewhere) is followed, so that the link stays
// and its target is replaced.
std::string resolve_link(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  std::filesystem::path target = std::filesystem::canonical(path, ec);
  return ec ? path : target.string();
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ENOSPC;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Creates the new file beside the target; a stale one of an earlier crashed run with the
// same process id is replaced.
int create_new_file(const std::string& name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    ::unlink(name.c_str());
  }
  return -1;
}

}  // namespace

bool write_file_replacing(const std::string& path, std::string_view data, std::string* reason) {
  std::string target = resolve_link(path);
  std::string fresh = target + ".new-" + std::to_string(::getpid());
  auto fail = [&] {
    if (reason) *reason = std::strerror(errno);
    return false;
  };
  int fd = create_new_file(fresh);
  if (fd < 0) return fail();
  // The replacement keeps the permissions the user gave the old file.
  struct stat old {};
  if (::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  bool ok = write_all(fd, data) && ::fsync(fd) == 0;
  if (!ok) {
    int error = errno;
    ::close(fd);
    ::unlink(fresh.c_str());
    errno = error;
    return fail();
  }
  if (::close(fd) != 0 || std::rename(fresh.c_str(), target.c_str()) != 0) {
    int error = errno;
    ::unlink(fresh.c_str());
    errno = error;
    return fail();
  }
  return true;
}

std::string write_writable(std::string_view name, std::string_view data, const ProgramPaths& paths) {
  for (const std::string& folder : {data_folder(paths), paths.start_folder, paths.exe_folder}) {
    std::string path = join_path(folder, name);
    if (save_user_file(path, data, {"the cache", "", data.size(), true})) return path;
  }
  return {};
}

}  // namespace koru
