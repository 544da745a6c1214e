#pragma once
// Disk tests: a machine with its I/O map, a start folder for the images, the disk calls
// run on the CPU's registers, and small image files made by the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine_state.h"
#include "storage/disk_image.h"
#include "storage/disk_service.h"
#include "support/fat_image.h"
#include "support/io_fixture.h"
#include "support/start_folder.h"
#include "support/temp_folder.h"

namespace koru::test {

// The byte a test image holds at `offset`: different in every sector and every byte.
inline uint8_t image_byte(std::size_t offset) { return static_cast<uint8_t>(offset * 7 + offset / 1024 + 1); }

inline std::vector<uint8_t> patterned(std::size_t size) {
  std::vector<uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = image_byte(i);
  return bytes;
}

// A standard 2HD raw image: 77 cylinders x 2 heads x 8 sectors of 1024 bytes.
inline constexpr std::size_t kRawImageSize = 1261568;

class DiskTest : public IoTest {
 protected:
  void SetUp() override {
    IoTest::SetUp();
    // DIM copies go to a folder of their own, so a test sees every file made there.
    std::filesystem::create_directory(folder.file("tmp"));
    tmp_.emplace("TMP", folder.file("tmp"));
  }
  void TearDown() override {
    remove_temporary_images();
    tmp_.reset();
    IoTest::TearDown();
  }

  std::string image(const std::string& name, const std::vector<uint8_t>& bytes) {
    folder.write(name, bytes);
    return folder.file(name);
  }
  std::string raw_image(const std::string& name = "disk.xdf") { return image(name, patterned(kRawImageSize)); }

  // Runs disk call `number` with the registers given, as TRAP #15 would; returns D0.
  uint32_t call(uint32_t number, uint32_t unit, uint32_t position = 0, uint32_t count = 0, uint32_t buffer = 0x10000) {
    machine.cpu.regs[1] = unit;
    machine.cpu.regs[2] = position;
    machine.cpu.regs[3] = count;
    machine.cpu.regs[9] = buffer;
    disk_call(number);
    return machine.cpu.regs[0];
  }
  uint32_t d2() const { return machine.cpu.regs[2]; }
  uint32_t d3() const { return machine.cpu.regs[3]; }
  uint32_t a1() const { return machine.cpu.regs[9]; }

  std::vector<uint8_t> memory(uint32_t address, std::size_t n) const {
    return std::vector<uint8_t>(machine.ram + address, machine.ram + address + n);
  }
  std::vector<uint8_t> file_part(const std::string& path, std::size_t offset, std::size_t n) const {
    std::vector<uint8_t> all = read_file_bytes(path);
    if (offset + n > all.size()) return {};
    return std::vector<uint8_t>(all.begin() + static_cast<std::ptrdiff_t>(offset),
                                all.begin() + static_cast<std::ptrdiff_t>(offset + n));
  }
  std::vector<std::string> temporary_files() const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder.file("tmp"))) out.push_back(e.path().string());
    return out;
  }

  StartFolder folder;

 private:
  std::optional<ScopedEnv> tmp_;
};

// Floppy position: N C H R.
inline uint32_t chr(uint32_t n, uint32_t c, uint32_t h, uint32_t r) { return n << 24 | c << 16 | h << 8 | r; }

inline constexpr uint32_t kDrive0 = 0x9000;

}  // namespace koru::test
