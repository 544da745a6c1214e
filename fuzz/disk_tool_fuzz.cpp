// koru-disk's commands on a damaged image, run in-process through the tool's own main:
// up to six of ls, get, put, rm and mkdir, each on the image the one before left, with
// names from a small table or from the input.
//
// Input: a byte choosing floppy or hard disk, the image's first bytes (damaged_image),
// the size of the host file to put, then per command: its number, the name's source, and
// the name when it comes from the input.

#include <string>
#include <vector>

#include "fuzz_support.h"

int koru_disk_main(int argc, char** argv);

using namespace koru;
using namespace koru::fuzz;

namespace {

const char* const kNames[] = {"A.TXT",   "SUB",    "SUB/B.BIN", "SUB/DEEP", "SUB/DEEP/C", "HUMAN.SYS",
                              "BIN/X.X", "日本語", "SUB/.",     "..",       "SUB\\B.BIN", "LONGNAMEFILE18CHR.EXT",
                              "",        "/",      "a+b"};

int tool(std::vector<std::string> args) {
  args.insert(args.begin(), "koru-disk");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return quietly([&] { return koru_disk_main(static_cast<int>(args.size()), argv.data()); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_program();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  clear_scratch();
  Input in(data, size);
  bool hard_disk = in.u8() & 1;
  std::string image = write_scratch(hard_disk ? "a.hdf" : "a.xdf", damaged_image(in, hard_disk));
  std::vector<uint8_t> host(in.u16() * 4u, 0x5A);
  std::string host_file = write_scratch("host.bin", host);
  for (int step = 0; step < 6 && !in.empty(); ++step) {
    uint8_t command = in.u8();
    uint8_t source = in.u8();
    std::string name = source & 0x80 ? in.text() : kNames[source % std::size(kNames)];
    switch (command % 5) {
      case 0: tool({"ls", image, name}); break;
      case 1: tool({"get", image, name, scratch() + "/out.bin"}); break;
      case 2: tool({"put", image, host_file, name}); break;
      case 3: tool({"rm", image, name}); break;
      case 4: tool({"mkdir", image, name}); break;
    }
  }
  return 0;
}
