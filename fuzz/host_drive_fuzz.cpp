// The host drive's requests, as KORUDRV.SYS sends them through the port, against a
// scratch folder offered as unit 0: commands, packet fields, name structures and file
// control blocks from the input, up to 16 requests in a row, so that opens, reads,
// writes, seeks and searches follow each other.
//
// Input: per request, the command, a byte choosing each address argument (a name
// structure, a control block, the buffer, or a number from the input), the byte at +13,
// and optionally a name structure or control block of the input's bytes.

#include <cstring>
#include <filesystem>
#include <string>

#include "cpu/memory.h"
#include "fuzz_support.h"
#include "machine/machine_state.h"
#include "storage/host_drive.h"

using namespace koru;
using namespace koru::fuzz;

namespace {

constexpr uint32_t kPacket = 0x10000;
constexpr uint32_t kNames[2] = {0x10100, 0x10180};
constexpr uint32_t kFcbs[4] = {0x10300, 0x10360, 0x103C0, 0x10420};
constexpr uint32_t kBuffer = 0x20000;

const char* const kFiles[] = {"A.TXT",   "B.BIN",    "SUB", "LONGNAMEFILE18.DAT", "\x93\xfa\x96\x7b.TXT",
                              "NEW.TXT", "????????", "*"};

void poke(uint32_t at, const void* bytes, std::size_t n) { std::memcpy(machine.ram + at, bytes, n); }

// A name structure as Human68k fills it: separator-framed folder, 8 + 3 + 10 name bytes.
void name_structure(uint32_t at, bool in_sub, const std::string& file) {
  uint8_t block[88] = {};
  std::string path = in_sub ? "\tSUB\t" : "\t";
  std::memcpy(block + 2, path.data(), path.size());
  std::size_t dot = file.find('.');
  std::string stem = file.substr(0, dot), ext = dot == std::string::npos ? "" : file.substr(dot + 1);
  std::string first = stem.substr(0, 8), second = stem.size() > 8 ? stem.substr(8, 10) : "";
  first.resize(8, ' ');
  ext.resize(3, ' ');
  std::memcpy(block + 67, first.data(), 8);
  std::memcpy(block + 75, ext.data(), 3);
  std::memcpy(block + 78, second.data(), second.size());
  poke(at, block, sizeof block);
}

uint32_t address_argument(uint8_t choice, Input& in) {
  switch (choice & 7) {
    case 0: return kNames[0];
    case 1: return kNames[1];
    case 2: return kFcbs[(choice >> 3) & 3];
    case 3: return kBuffer;
    case 4: return in.u16();  // a length or an offset
    default: return in.u32();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_program();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  clear_scratch();
  std::string unit = scratch() + "/unit";
  std::filesystem::create_directories(unit + "/SUB");
  write_scratch("unit/A.TXT", std::string(100, 'a').data(), 100);
  write_scratch("unit/SUB/B.BIN", std::string(3000, 'b').data(), 3000);
  write_scratch("unit/\xE6\x97\xA5\xE6\x9C\xAC.TXT", "x", 1);
  fresh_machine(true);
  machine.options.hostdir[0].set(unit);
  quietly([] { return configure_host_drive(); });
  Input in(data, size);
  for (int i = 0; i < 16 && !in.empty(); ++i) {
    uint8_t command = in.u8();
    uint8_t shape = in.u8();
    machine.ram[kPacket + 1] = shape & 0x80 ? in.u8() : 0;  // the unit
    machine.ram[kPacket + 13] = in.u8();
    for (uint32_t field : {14u, 18u, 22u}) store_be32(machine.ram + kPacket + field, address_argument(in.u8(), in));
    // The name structures: well formed from the table, or the input's bytes.
    for (uint32_t at : kNames) {
      uint8_t how = in.u8();
      if (how & 0x80) {
        std::vector<uint8_t> raw = in.bytes(88);
        if (!raw.empty()) poke(at, raw.data(), raw.size());
      } else {
        name_structure(at, how & 0x40, kFiles[how % std::size(kFiles)]);
      }
    }
    if (shape & 0x40) {
      std::vector<uint8_t> raw = in.bytes(0x60);
      if (!raw.empty()) poke(kFcbs[shape & 3], raw.data(), raw.size());
    }
    machine.cpu.regs[0] = shape & 0x20 ? command : 0x40 + command % 0x19;
    machine.cpu.regs[13] = kPacket;
    host_drive_write8(kHostDrivePort, 0);
  }
  machine.options.hostdir[0].clear();
  configure_host_drive();  // closes what the requests left open
  return 0;
}
