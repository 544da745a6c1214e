#pragma once
// The files KORU reads at start and writes back at shutdown (settings, SRAM, the access
// map, the key map, the CG ROM cache, the logs). They sit among the user's own files, so
// they are read without ever blocking or following a device, and a file is replaced only
// when KORU wrote it: a regular file that is absent, or has the first line or the size
// of the file KORU writes there. A file that exists but could not be read at start is
// never replaced: its contents are unknown. Every refusal and failure is said once, with
// the file and the reason, through the message sink.

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace koru {

struct UserFileRead {
  enum Status { kRead, kMissing, kFailed };
  Status status = kMissing;
  std::string data;    // at most the limit asked for
  uint64_t size = 0;   // the file's whole size
  std::string reason;  // why it could not be read (kFailed)
};

// Reads up to `limit` bytes of a regular file. A folder, a device or a pipe is not read
// (kFailed, with the reason); neither is a file KORU has no permission to read.
UserFileRead read_user_file(const std::string& path, std::size_t limit);

// What KORU writes into a file, which is also what makes an existing file its own.
struct OwnedFile {
  std::string_view what;                                     // "the settings", "the SRAM image" ... for the messages
  std::string_view first_line;                               // the file's first line begins with this (empty: any)
  uint64_t max_size = std::numeric_limits<uint64_t>::max();  // no larger than this
  bool quiet = false;                                        // failures are not reported or counted (a cache)
};

// Reports a file that exists but cannot be used: the run goes on with defaults, and the
// file is protected from being replaced for the rest of the run.
void report_unreadable(const std::string& path, std::string_view what, std::string_view reason);
// Protects a file from being replaced (without a message).
void protect_file(const std::string& path);
bool is_protected(const std::string& path);

// Whether the rules let KORU write over `path`: `target` is the file that would be
// written (a symbolic link followed), `reason` says why not.
bool may_write_over(const std::string& path, const OwnedFile& rule, std::string& target, std::string& reason);

// Replaces the file at `path` with `data` when the rules allow it (see the top of this
// file); a symbolic link is followed only to a target inside the start folder. False,
// after reporting the reason, when it is not replaced.
bool save_user_file(const std::string& path, std::string_view data, const OwnedFile& rule);

// Saves that failed or were refused since the start (the exit status says so).
int save_failures();

// Off: a run that leaves the user's files as they were (`koru run`): every save but a
// cache's is skipped, and counts as done.
void set_saving(bool on);

// Where the messages go; by default standard error. Each distinct message is given once.
void set_file_message_sink(std::function<void(std::string_view)> sink);
void report_file_problem(const std::string& text);

// Removes the temporary files "NAME.new-PID" that a save interrupted by a crash or a kill
// left in `folder`, for the given names, when the process PID no longer runs.
// Returns how many were removed.
int remove_stale_temporaries(const std::string& folder, std::initializer_list<std::string_view> names);

// Forgets protections, reported messages and failures (a new run in the same process).
void reset_user_files();

}  // namespace koru
