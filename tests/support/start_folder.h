#pragma once
// A temporary start folder holding what the machine needs to start: a small IPL ROM image
// (reset vectors and a loop) and an empty CG ROM image. The test runs inside it.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.h"

namespace koru::test {

class StartFolder {
 public:
  // The IPL ROM's reset vectors: supervisor stack and entry point, with BRA.S * there.
  static constexpr uint32_t kStack = 0x2000;
  static constexpr uint32_t kEntry = 0xFF0010;

  StartFolder() {
    char pattern[] = "/tmp/koru-test-XXXXXX";
    path_ = mkdtemp(pattern);
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
    ProgramPaths& p = program_paths();
    saved_ = p;
    p.start_folder = path_;
    p.exe_folder = path_ + "/no-such-folder";
  }
  ~StartFolder() {
    program_paths() = saved_;
    std::filesystem::current_path(old_cwd_);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  void write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    FILE* f = std::fopen(file(name).c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);  // an empty file has no data pointer
    std::fclose(f);
  }

  // An IPL ROM image whose reset vectors enter `code` at kEntry.
  static std::vector<uint8_t> ipl_rom(const std::vector<uint16_t>& code = {0x60FE}) {
    std::vector<uint8_t> rom(0x20000);
    auto put32 = [&](uint32_t offset, uint32_t v) {
      for (int i = 0; i < 4; ++i) rom[offset + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    };
    put32(0x10000, kStack);  // 0xFF0000: the reset vectors
    put32(0x10004, kEntry);
    uint32_t at = kEntry - 0xFE0000;
    for (uint16_t w : code) {
      rom[at++] = static_cast<uint8_t>(w >> 8);
      rom[at++] = static_cast<uint8_t>(w);
    }
    return rom;
  }

  void install_roms(const std::vector<uint16_t>& code = {0x60FE}) const {
    write("iplrom.dat", ipl_rom(code));
    write("cgrom.dat", std::vector<uint8_t>(0xC0000));
  }

 private:
  std::string path_;
  std::filesystem::path old_cwd_;
  ProgramPaths saved_;
};

}  // namespace koru::test
