#pragma once
// `koru run PROGRAM.X [ARGUMENTS...]`: an X68000 program from a host folder run like a
// host command. The user's Human68k boots from a copy of their system image to which
// the host drive's driver (KORUDRV.SYS), KORU's launcher (KORURUN.X), a DEVICE= line and
// an AUTOEXEC.BAT that starts the launcher are added. The program's folder and the
// current folder are drives of the host drive; the launcher asks which program to run
// with which arguments, runs it with DOS _EXEC and hands back its result. While it runs,
// what it writes to the console through DOS calls is mirrored to standard output in
// UTF-8, and standard input (when it is not a terminal) is typed into its keyboard.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/run_observer.h"

namespace koru {

// The machine's frames in one of its seconds, for the time limits.
inline constexpr uint64_t kFramesPerSecond = 55;
// A system that has not started the launcher after a minute of the machine's time does
// not come up.
inline constexpr uint64_t kBootFrames = 60 * kFramesPerSecond;

// The copy of the user's system image that boots: made in the temporary folder, removed
// with this object.
class SystemCopy {
 public:
  SystemCopy() = default;
  SystemCopy(const SystemCopy&) = delete;
  SystemCopy& operator=(const SystemCopy&) = delete;
  ~SystemCopy();
  // Copies `image` (a floppy image, or a SASI hard-disk image ".hdf") with KORU's files
  // added to its first volume; `koru_folder` holds KORUDRV.SYS and KORURUN.X. False with
  // the reason in `why`.
  bool make(const std::string& image, const std::string& koru_folder, std::string& why);
  const std::string& path() const { return path_; }
  bool hard_disk() const { return hard_disk_; }

 private:
  std::string path_;
  bool hard_disk_ = false;
};

class ProgramRun : public RunObserver {
 public:
  enum class Outcome { kBooting, kRunning, kExited, kNotFound, kNotStarted, kTimedOut, kNoSystem };

  ProgramRun();
  ~ProgramRun() override;
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // The program (a host path) and its arguments, and the time it may run (frames of the
  // machine; 0 for no limit). Offers the program's folder and the current folder as the
  // host drive's units and takes over the launcher's requests and the DOS calls. False,
  // with the reason in `why`, for a program Human68k cannot be given.
  bool prepare(const std::string& program, const std::vector<std::string>& arguments, uint64_t timeout_frames,
               std::string& why);

  bool frame_completed() override;

  Outcome outcome() const { return outcome_; }
  // The program's exit code (its _EXIT2 code, as a host status of 0-255).
  int exit_code() const { return exit_code_; }
  // What went wrong, for the other outcomes.
  const std::string& message() const { return message_; }
  // The last of the output (a character still incomplete) goes out.
  void flush();

  // ---- from the launcher's requests and the DOS calls ----
  void answer_launcher(uint32_t packet);
  void program_ended(uint32_t result);
  void output(const uint8_t* bytes, std::size_t n);

 private:
  void feed_input();
  void emit(std::string_view utf8);

  Outcome outcome_ = Outcome::kBooting;
  std::string message_;
  int exit_code_ = 0;
  uint64_t frames_ = 0;
  uint64_t started_ = 0;
  uint64_t timeout_ = 0;
  bool two_units_ = false;
  std::string program_sjis_;  // the program's name in its folder
  uint8_t file_type_ = 0;     // 0: by its name's extension; 3: an X file whatever its name
  std::string command_line_;  // the arguments, Shift JIS
  std::string program_;       // as the user named it, for messages
  // Output: a Shift JIS lead byte waiting for its second byte, a CR waiting to see
  // whether an LF follows.
  std::string pending_;
  bool cr_pending_ = false;
  // Input: standard input when it is not a terminal, as Shift JIS bytes still to type.
  bool input_open_ = false;
  int stdin_flags_ = -1;  // standard input's flags before the run
  std::string input_raw_;
  std::string input_;
  bool input_cr_ = false;
};

}  // namespace koru
