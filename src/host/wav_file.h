#pragma once
// A 16-bit stereo PCM WAVE file written as the frames arrive; the sizes in its header are
// filled in when it is closed.

#include <cstdint>
#include <cstdio>
#include <string>

namespace koru {

class WavFile {
 public:
  WavFile() = default;
  WavFile(const WavFile&) = delete;
  WavFile& operator=(const WavFile&) = delete;
  ~WavFile() { close(); }

  // Creates the file; false when it cannot be written. The rate is taken from the first
  // frames appended (`default_rate` when none come).
  bool open(const std::string& path, uint32_t default_rate);
  // Interleaved left, right frames. A change of rate within one file is not recorded.
  void append(const int16_t* frames, size_t count, uint32_t rate);
  // Writes the header's sizes and closes; false when a write failed.
  bool close();
  bool is_open() const { return file_ != nullptr; }
  uint64_t frames() const { return frames_; }

 private:
  void write_header();
  std::FILE* file_ = nullptr;
  uint32_t rate_ = 0;
  uint64_t frames_ = 0;
  bool failed_ = false;
};

}  // namespace koru
