// Writing the WAVE file of a --wav capture.

#include "host/wav_file.h"

#include <algorithm>

#include "base/le_bytes.h"

namespace koru {

// Writes the header twice: open puts it down with a data size of 0 to reserve its place, append
// adds frames behind it and counts them, and close rewrites it with the final size and rate. A
// failed write is kept in failed_ until close reports it.
bool WavFile::open(const std::string& path, uint32_t default_rate) {
  close();
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) return false;
  rate_ = default_rate;
  frames_ = 0;
  failed_ = false;
  write_header();
  return !failed_;
}

void WavFile::write_header() {
  // The data may not exceed what the 32-bit sizes can say.
  const uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(frames_ * 4, 0xFFFFFFFFu - 36));
  uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  // The RIFF size leaves out its own first 8 bytes, 44 - 8 = 36: 1000 frames give 4000 + 36 =
  // 4036.
  put32(h + 4, data + 36);
  put32(h + 16, 16);
  put16(h + 20, 1);  // PCM
  put16(h + 22, 2);  // stereo
  put32(h + 24, rate_);
  put32(h + 28, rate_ * 4);
  put16(h + 32, 4);
  put16(h + 34, 16);
  h[36] = 'd';
  h[37] = 'a';
  h[38] = 't';
  h[39] = 'a';
  put32(h + 40, data);
  if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
  // Frames appended next must land behind the header, not over it.
  std::fseek(file_, 0, SEEK_END);
}

void WavFile::append(const int16_t* frames, size_t count, uint32_t rate) {
  if (!file_ || count == 0) return;
  if (frames_ == 0) rate_ = rate;
  uint8_t buffer[4096];
  size_t done = 0;
  while (done < count) {
    // At most 4096 / 4 = 1024 frames a pass: 2500 go out as 1024, 1024 and 452.
    size_t n = std::min<size_t>(count - done, sizeof buffer / 4);
    for (size_t i = 0; i < n; ++i) {
      put16(buffer + 4 * i, static_cast<uint16_t>(frames[2 * (done + i)]));
      put16(buffer + 4 * i + 2, static_cast<uint16_t>(frames[2 * (done + i) + 1]));
    }
    if (std::fwrite(buffer, 4, n, file_) != n) failed_ = true;
    done += n;
  }
  frames_ += count;
}

bool WavFile::close() {
  if (!file_) return !failed_;
  write_header();
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace koru
