#pragma once
// Saved states: the whole emulated machine to a file and back. A state holds the machine
// record section by section (sections.h), main memory, the video memory, the SRAM, the
// picture on the screen and the host ticks' phases (enough of the front end to resume
// at the same frame and raster), the identity of every inserted disk image (its path,
// size and content hash, never its contents) and a small picture of the screen for the
// window's slot list.
//
// A load reads the whole file into a fresh record first and switches the machine over
// only when everything in it was read and checked: a refused load leaves the running
// machine exactly as it was. Saving only reads the machine.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "state/state_file.h"

namespace koru {

// What a load does with an inserted image whose contents are no longer what the state
// names (or that is gone): `accept` says whether the load goes on with the image as it is
// now (a drive whose image is gone is then left empty).
struct StateDiskCheck {
  std::function<bool(const std::string& message)> accept;
};

struct StateLoadReport {
  std::vector<std::string> notes;  // sections skipped or reset, images that differ
  // The host ticks' due cycles when the state was saved on emulated time (headless).
  bool has_timer_due = false;
  uint64_t slow_due = 0, fast_due = 0;
  // The host calendar's origin when it followed emulated time (HostClock::clock_origin).
  bool has_clock_origin = false;
  int64_t clock_origin = 0;
};

// The KORU version written into states.
const char* koru_version_text();

// The running machine as a state file's bytes (empty, with `why`, when it cannot be made).
std::vector<uint8_t> make_state(std::string& why);
// make_state, written to `path` through a new file that replaces the old one by rename:
// a failed save says why and leaves any old file as it was.
bool save_state(const std::string& path, std::string& why);

// Loads `bytes` into the running machine (started, with its ROM images and memory). False
// with the reason in `why` when the file is refused; the machine is then untouched.
bool load_state_bytes(const std::vector<uint8_t>& bytes, const StateDiskCheck& disks, StateLoadReport& report,
                      std::string& why);
bool load_state(const std::string& path, const StateDiskCheck& disks, StateLoadReport& report, std::string& why);

// The small picture of a state (RGB, 8 bits per channel, rows top first); false when the
// file holds none.
bool state_thumbnail(const StateFile& file, int& width, int& height, std::vector<uint8_t>& rgb);

// The tests' access to the pieces: which sections a fresh record's walk covers (a byte
// per byte of MachineState, 1 where a field or a skipped field lies).
std::vector<uint8_t> record_coverage(bool skipped_too);

}  // namespace koru
