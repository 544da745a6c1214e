// Raw and DIM floppy images and SASI hard-disk images through the FAT reader: a damaged
// image is opened, every folder listed (four levels deep) and every file read. A DIM
// image is first inserted into a drive, which expands it, and its raw copy is read.
//
// Input: a mode byte (0 floppy, 1 hard disk, 2 DIM), then the image's first bytes as
// damaged_image takes them, or for a DIM image the whole file.

#include <string>
#include <vector>

#include "base/startup_log.h"
#include "fuzz_support.h"
#include "machine/machine_state.h"
#include "storage/disk_image.h"
#include "storage/fat_volume.h"
#include "support/fat_image.h"

using namespace koru;
using namespace koru::fuzz;

namespace {

void walk(const FatVolume& v, std::vector<std::string>& folder, int& budget) {
  std::vector<FatEntry> entries;
  if (!v.list(folder, entries, nullptr)) return;
  for (const FatEntry& e : entries) {
    if (--budget < 0) return;
    folder.push_back(e.name);
    std::vector<uint8_t> data;
    if (v.find(folder, nullptr)) v.read(e, data, nullptr);
    if ((e.attr & kAttrFolder) && folder.size() < 4) walk(v, folder, budget);
    folder.pop_back();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_program();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  uint8_t mode = in.u8() % 3;
  std::vector<uint8_t> image;
  if (mode == 2) {
    fresh_machine(false);
    clear_scratch();
    std::string path = write_scratch("x.dim", in.rest());
    if (!insert_image(0, path)) return 0;
    image = test::read_file_bytes(machine.floppy[0].image_path.str());
    eject_image(0);
  } else {
    image = damaged_image(in, mode == 1);
  }
  std::optional<FatVolume> v = FatVolume::open(std::move(image), nullptr);
  if (!v) return 0;
  std::vector<std::string> root;
  int budget = 400;
  walk(*v, root, budget);
  return 0;
}
