// Saving the running machine into a state file and switching it over to a loaded one.

#include "state/save_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "base/safe_file.h"
#include "base/user_file.h"
#include "cpu/memory.h"
#include "io/io_area.h"
#include "io/io_midi.h"
#include "io/io_sram.h"
#include "machine/machine_state.h"
#include "platform/host.h"
#include "sound/opl_backend.h"
#include "sound/resampler.h"
#include "state/byte_stream.h"
#include "state/sections.h"
#include "storage/disk_image.h"
#include "storage/host_drive.h"
#include "video/vid_grap.h"
#include "video/vid_text.h"
#include "video/video.h"
#include "video/video_output.h"

#ifndef KORU_VERSION_TEXT
// Stands in when the build defines no version text. The text goes into the header of a saved
// state; loading does not compare it.
#define KORU_VERSION_TEXT "unknown"
#endif

namespace koru {
namespace {

// Written into each header and compared on load, where a different text refuses the file. Changing
// it shuts out states saved before.
constexpr const char* kModel = "X68000";
// The CG ROM's place in the address space (0xF00000, 768 KB).
constexpr uint32_t kCgRomBase = 0xF00000;
constexpr uint32_t kCgRomBytes = 0xC0000;
constexpr uint32_t kTextVramBytes = 0x80000;
// Width of the thumbnail in pixels, and the upper bound of its height too, so the body holds at
// most 192 * 192 * 3 = 110592 bytes of colour.
constexpr int kThumbnailWidth = 192;

// The sections beside the record's.
constexpr const char* kMainMemory = "main_memory";
constexpr const char* kVideoMemory = "video_memory";
constexpr const char* kSramMemory = "sram_memory";
constexpr const char* kFrame = "frame";
constexpr const char* kHostTimers = "host_timers";
constexpr const char* kDisks = "disks";
constexpr const char* kThumbnail = "thumbnail";

// Both hashes are taken over the ROM as it lies in the machine's memory, so machine.ram must be
// set; the callers test that first. A different IPL ROM refuses a load, a different CG ROM just
// adds a note.
uint64_t ipl_rom_hash() { return content_hash(machine.ram + kIplRomBase, kIplRomSize); }
uint64_t cg_rom_hash() { return content_hash(machine.ram + kCgRomBase, kCgRomBytes); }

// ---- the record, by section ----

std::vector<uint8_t> section_mask(const RecordSection& s, bool skipped_too) {
  // One byte of mask per byte of the record. In cover mode the walk takes addresses and leaves the
  // values alone. The marks are offsets into MachineState, so a mask made over the running machine
  // also fits a staged or a fresh copy.
  std::vector<uint8_t> mask(sizeof(MachineState), 0);
  Archive a = Archive::cover(&machine, mask, skipped_too);
  s.walk(a, machine);
  return mask;
}

// Runs of the record's bytes that a mask marks, as (offset, length).
using Runs = std::vector<std::pair<std::size_t, std::size_t>>;
// Turns a mask into the fewest copies: 0 1 1 0 1 gives (1, 2) and (4, 1). An all-zero mask gives
// no runs.
Runs runs_of(const std::vector<uint8_t>& mask) {
  Runs runs;
  // The loop header has no step because both paths move i themselves: by one over an unmarked
  // byte, or to the end of the run just stored.
  for (std::size_t i = 0; i < mask.size();) {
    if (!mask[i]) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < mask.size() && mask[j]) ++j;
    runs.emplace_back(i, j - i);
    i = j;
  }
  return runs;
}

// The bytes of every field the state holds (not the skipped ones).
const Runs& field_runs() {
  // Worked out at the first call and kept, so a section's walk must cover the same fields whatever
  // the machine holds at the time.
  static const Runs runs = runs_of(record_coverage(false));
  return runs;
}

// Bytes outside the runs keep their value in `to`. That is how padding and skipped fields, such as
// host-side pointers, survive a load in the running machine.
void copy_runs(const Runs& runs, MachineState& to, const MachineState& from) {
  auto* d = reinterpret_cast<uint8_t*>(&to);
  const auto* s = reinterpret_cast<const uint8_t*>(&from);
  for (const auto& [at, n] : runs) std::memcpy(d + at, s + at, n);
}

// A record as construct_machine makes it: what a device missing from an older file takes.
std::unique_ptr<MachineState> fresh_record() {
  // construct_machine builds in the global record, so the running one is set aside first and put
  // back byte for byte afterwards. Until the last copy is done, `machine` is not the running
  // machine.
  auto kept = std::make_unique<MachineState>(machine);
  construct_machine();
  auto fresh = std::make_unique<MachineState>(machine);
  std::memcpy(static_cast<void*>(&machine), kept.get(), sizeof machine);
  return fresh;
}

// ---- disk images ----

struct ImageIdentity {
  bool present = false;
  std::string path;
  uint64_t size = 0;
  uint64_t hash = 0;
};

// The contents of the file at `path`, hashed; false when it cannot be read.
bool identify(const std::string& path, ImageIdentity& id) {
  // The whole file is held in memory while it is hashed. On failure `id` is left untouched, so a
  // new ImageIdentity stays "not present".
  std::vector<uint8_t> data;
  FilePtr f(std::fopen(path.c_str(), "rb"));
  if (!f) return false;
  uint8_t buffer[1 << 16];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) data.insert(data.end(), buffer, buffer + n);
  // fread gives 0 both at the end of the file and on an error. Without this test, a file read
  // halfway would get the hash of its first part.
  if (std::ferror(f.get())) return false;
  id.present = true;
  id.path = path;
  id.size = data.size();
  id.hash = content_hash(data.data(), data.size());
  return true;
}

// Makes a stored path independent of the working directory, and gives both sides of the load's
// path comparison the same form. If the path cannot be resolved, it is used as given.
std::string absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  return ec ? path : p.string();
}

// Floppy drives 0-3, then hard-disk units 0-15.
constexpr int kImageSlots = kFloppyDrives + kHardDiskUnits;

// The index in the result is the slot number, and an empty slot keeps its default entry. The list
// thus has kImageSlots entries at all times, a length the load insists on.
std::vector<ImageIdentity> current_images() {
  std::vector<ImageIdentity> ids(kImageSlots);
  for (int d = 0; d < kFloppyDrives; ++d) {
    const FloppyDrive& fd = machine.floppy[d];
    if (fd.presence == 0 && fd.inserted_flag == 0) continue;
    // A DIM image is named by the user's file, not by its raw copy.
    identify(absolute(fd.image_name.str()), ids[static_cast<std::size_t>(d)]);
  }
  for (int u = 0; u < kHardDiskUnits; ++u) {
    std::string path = hard_disk_path(u);
    if (!path.empty()) identify(absolute(path), ids[static_cast<std::size_t>(kFloppyDrives + u)]);
  }
  return ids;
}

// Names a slot for the user, counting hard disks from 0 again: with four floppy drives, slot 4 is
// "hard disk 0".
std::string slot_name(int slot) {
  return slot < kFloppyDrives ? "floppy drive " + std::to_string(slot)
                              : "hard disk " + std::to_string(slot - kFloppyDrives);
}

// ---- the picture ----

uint32_t rgb_of(uint16_t p, bool format16) {
  uint32_t r, g, b;
  // Two layouts: 5-6-5 bits with format16, else 5-5-5. Multiplying before dividing stretches a
  // part to the full 0-255: 31 gives 255 and 16 gives 16 * 255 / 31 = 131. So 0xF800 in the first
  // layout and 0x7C00 in the second both become 0xFF0000.
  if (format16) {
    r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
    return (r * 255 / 31) << 16 | (g * 255 / 63) << 8 | b * 255 / 31;
  }
  r = (p >> 10) & 31, g = (p >> 5) & 31, b = p & 31;
  return (r * 255 / 31) << 16 | (g * 255 / 31) << 8 | b * 255 / 31;
}

// Body: width, height, then three bytes (red, green, blue) per pixel, row by row. state_thumbnail
// reads the same layout.
ByteWriter thumbnail_body() {
  VideoOutput& out = video_output();
  ByteWriter b;
  // At least 1 each, because the width may serve as the divisor of the proportion below when no
  // client size is known.
  int w = std::max(out.width, 1), h = std::max(out.height, 1);
  // In the proportions the window shows the picture in.
  int shown_w = out.client_width > 0 ? out.client_width : w;
  int shown_h = out.client_height > 0 ? out.client_height : h;
  int tw = kThumbnailWidth;
  // A picture shown at 768 x 512 gives 192 * 512 / 768 = 128 rows. The clamp keeps a very flat
  // picture at one row and a very tall one at 192.
  int th = std::clamp(tw * shown_h / shown_w, 1, kThumbnailWidth);
  b.u32(static_cast<uint32_t>(tw));
  b.u32(static_cast<uint32_t>(th));
  for (int y = 0; y < th; ++y) {
    for (int x = 0; x < tw; ++x) {
      uint32_t c = 0;
      // Takes the nearest source pixel, without blending. As y < th and x < tw, the scaled
      // positions stay below h and w. With no pixel buffer the thumbnail is black.
      if (out.pixels) c = rgb_of(picture_row(out, y * h / th)[x * w / tw], out.format16 != 0);
      b.u8(c >> 16);
      b.u8(c >> 8);
      b.u8(c);
    }
  }
  return b;
}

// The pixels are the whole kFrameWidth x kFrameHeight buffer, low byte first, whatever the visible
// size. The flag before them tells read_frame whether they follow.
ByteWriter frame_body() {
  VideoOutput& out = video_output();
  ByteWriter b;
  b.u32(static_cast<uint32_t>(out.format16));
  b.u32(static_cast<uint32_t>(out.width));
  b.u32(static_cast<uint32_t>(out.height));
  b.u32(out.pixels ? 1 : 0);
  if (out.pixels) {
    for (int32_t i = 0; i < kFrameWidth * kFrameHeight; ++i) {
      b.u8(out.pixels[i]);
      b.u8(out.pixels[i] >> 8);
    }
  }
  return b;
}

// Tells apart a state without a frame section (present false) and a frame saved while there was no
// pixel buffer (has_pixels false).
struct LoadedFrame {
  bool present = false;
  bool has_pixels = false;
  int32_t format16 = 0, width = 0, height = 0;
  std::vector<uint16_t> pixels;
};

// Reads in the order frame_body writes. Numbers past the end come out as 0 and leave the reader
// bad, so one test at the end covers them all.
bool read_frame(const StateSection& s, LoadedFrame& f) {
  ByteReader r(s.body);
  f.present = true;
  f.format16 = static_cast<int32_t>(r.u32());
  f.width = static_cast<int32_t>(r.u32());
  f.height = static_cast<int32_t>(r.u32());
  f.has_pixels = r.u32() != 0;
  if (f.has_pixels) {
    // The length is tested before the vector is sized, so a short body is refused without
    // allocating the frame.
    const uint8_t* p = r.raw(static_cast<std::size_t>(kFrameWidth) * kFrameHeight * 2);
    if (!p) return false;
    f.pixels.resize(static_cast<std::size_t>(kFrameWidth) * kFrameHeight);
    for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8);
  }
  // The size goes on into the video output and its scaling, so zero, negative and oversized values
  // are refused here, as are leftover bytes.
  return r.done() && f.width > 0 && f.width <= kMaxPictureWidth && f.height > 0 && f.height <= kMaxPictureHeight;
}

// ---- the switch ----

// The fields that index the record's own tables: a file whose checksum holds but whose
// values could not have come from a running machine is refused, not followed out of
// bounds. Returns the section at fault, or nullptr.
const char* impossible_section(const MachineState& m) {
  // The bounds differ on purpose: some values may equal the limit (next_slot may be kHostTickSlot
  // itself, lines_used may be kRasterLines), while the keyboard ring's write index must stay below
  // its size.
  if (m.queue.next_slot > kHostTickSlot) return "queue";
  if (m.keyboard.write_index >= kKeyRingSize || m.keyboard.count >= kKeyRingSize) return "keyboard";
  if (m.type_ahead.next > kTypeAheadSize) return "type_ahead";
  if (m.sprite.split_count > kSpriteSplits) return "sprite";
  if (m.raster_log.lines_used > kRasterLines) return "raster_log";
  if (m.midi.out.collected > kMidiCollectSize || m.midi.register_group > 0xF0) return "midi";
  const Resampler& r = m.sound.resampler;
  // An out_rate of 0 means that no resampler is set up, and its other fields are then not looked
  // at. Otherwise a zero ratio or length, or more samples than the buffer's taps plus one chunk,
  // is refused.
  if (r.out_rate != 0 && (r.up == 0 || r.down == 0 || r.taps == 0 || r.taps > kResamplerMaxTaps ||
                          r.filled > static_cast<uint32_t>(kResamplerMaxTaps + kResamplerChunk))) {
    return "sound_library";
  }
  // The sound library and its resampler must agree on the output rate, unless the library has
  // none.
  if (m.sound.out_rate != 0 && m.sound.out_rate != r.out_rate) return "sound_library";
  for (const HostOpenFile& f : m.host_drive.files) {
    // Entries not in use may hold anything, so the unit is tested just for those in use.
    if (f.used && f.unit >= kHostDriveUnits) return "host_drive";
  }
  for (const HostSearch& s : m.host_drive.searches) {
    if (s.id != 0 && s.unit >= kHostDriveUnits) return "host_drive";
  }
  return nullptr;
}

// The bus's pages as the loaded devices had them: the I/O map installed again over the
// loaded record (with the graphic pages of the memory mode the store is laid out in),
// the area set and the SRAM's write enable applied, and the record then put back as it
// was loaded, so that only the page tables are new. The debugger's watches stay.
void rebuild_bus() {
  auto loaded = std::make_unique<MachineState>(machine);
  Crtc& crtc = machine.crtc;
  // Puts the store's mode into bits 8-10 for install_io_map to find: 0x0316 with store mode 1
  // becomes 0x0116. The change is temporary, as the copy below brings the loaded register back.
  crtc.reg[20] = static_cast<uint16_t>((crtc.reg[20] & ~0x0700u) | (machine.video.store_mode & 7) << 8);
  install_io_map();
  apply_area_set(loaded->area_set.ram_protection);
  set_sram_write_enable(loaded->area_set.sram_write_enable);
  // The bus is taken out before the loaded record is put back, which would otherwise overwrite the
  // new page tables along with everything else the calls above changed.
  MemoryBus bus = machine.bus;
  std::memcpy(static_cast<void*>(&machine), loaded.get(), sizeof machine);
  machine.bus = bus;
}

}  // namespace

const char* koru_version_text() { return KORU_VERSION_TEXT; }

// A byte counts as covered when any section's walk marks it. With skipped_too, bytes still 0 are
// padding or fields that no section names; without it, the result is what a load copies.
std::vector<uint8_t> record_coverage(bool skipped_too) {
  std::vector<uint8_t> all(sizeof(MachineState), 0);
  int count = 0;
  const RecordSection* sections = record_sections(count);
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> m = section_mask(sections[i], skipped_too);
    for (std::size_t k = 0; k < all.size(); ++k) all[k] |= m[k];
  }
  return all;
}

// Builds the file image in memory and writes nothing to disk. An empty result means failure, with
// the reason in `why`. The test of machine.ram comes first because the ROM hashes and memory
// sections read through it.
std::vector<uint8_t> make_state(std::string& why) {
  if (!machine.ram) {
    why = "the machine is not running";
    return {};
  }
  StateFile file;
  StateHeader& h = file.header;
  h.koru_version = koru_version_text();
  h.model = kModel;
  h.ipl_rom_hash = ipl_rom_hash();
  h.cg_rom_hash = cg_rom_hash();
  h.ram_size = machine.ram_size;
  h.saved_at = static_cast<int64_t>(std::time(nullptr));

  int count = 0;
  const RecordSection* sections = record_sections(count);
  for (int i = 0; i < count; ++i) {
    // The version comes from the section table and is handed back to the walk on load, so a
    // changed field layout needs a new number there.
    StateSection s{sections[i].name, sections[i].version, {}};
    Archive a = Archive::writer(s.body);
    sections[i].walk(a, machine);
    file.sections.push_back(std::move(s));
  }
  // Joins the ranges into one body in the order given, with no marks between them. The load has to
  // split the body at the same sizes, as it does for text and graphic memory.
  auto memory = [&](const char* name, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
    StateSection s{name, 1, {}};
    for (const auto& [base, size] : ranges) s.body.insert(s.body.end(), machine.ram + base, machine.ram + base + size);
    file.sections.push_back(std::move(s));
  };
  memory(kMainMemory, {{0, machine.ram_size}});
  memory(kVideoMemory, {{kTextVramBase, kTextVramBytes}, {kGraphicVramBase, kGraphicStoreSize}});
  memory(kSramMemory, {{kSramBase, kSramSize}});
  file.sections.push_back({kFrame, 1, frame_body().bytes});

  ByteWriter timers;
  uint64_t slow = 0, fast = 0;
  // Set when both timers have a due cycle on emulated time. The values are written even when it is
  // not, so the section keeps one layout of 1 + 8 + 8 + 1 + 8 = 26 bytes.
  bool due = has_host() && machine.timer.slow_id != 0 &&
             host_clock().timers().next_due_cycle(machine.timer.slow_id, slow) &&
             host_clock().timers().next_due_cycle(machine.timer.fast_id, fast);
  timers.u8(due ? 1 : 0);
  timers.u64(slow);
  timers.u64(fast);
  int64_t origin = 0;
  bool has_origin = has_host() && host_clock().clock_origin(origin);
  timers.u8(has_origin ? 1 : 0);
  timers.u64(static_cast<uint64_t>(origin));
  file.sections.push_back({kHostTimers, 1, timers.bytes});

  ByteWriter disks;
  std::vector<ImageIdentity> ids = current_images();
  // The count comes first, then the slots in order, floppies before hard disks; the position is
  // the only thing that ties an entry to its drive.
  disks.u32(static_cast<uint32_t>(ids.size()));
  for (const ImageIdentity& id : ids) {
    disks.u8(id.present ? 1 : 0);
    disks.text(id.path);
    disks.u64(id.size);
    disks.u64(id.hash);
  }
  file.sections.push_back({kDisks, 1, disks.bytes});
  // For state_thumbnail; a load of the machine does not read it.
  file.sections.push_back({kThumbnail, 1, thumbnail_body().bytes});

  std::vector<uint8_t> bytes = encode_state_file(file);
  if (bytes.empty()) why = "the state could not be compressed";
  return bytes;
}

// The state is complete in memory before the file is touched, so a failure in make_state leaves an
// existing file at `path` alone.
bool save_state(const std::string& path, std::string& why) {
  std::vector<uint8_t> bytes = make_state(why);
  if (bytes.empty()) return false;
  std::string reason;
  if (!write_file_replacing(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            &reason)) {
    why = "cannot write '" + path + "': " + reason;
    return false;
  }
  return true;
}

// Works in two halves. First everything is decoded and checked into staged copies, and each
// refusal returns from there with its reason in `why`. From reset_host_drive on, the running
// machine is changed and there is no way back, so a new check belongs before that call. The record
// is copied before the bus, the resampler and the other host-side parts are rebuilt, because they
// are made from it.
bool load_state_bytes(const std::vector<uint8_t>& bytes, const StateDiskCheck& disks, StateLoadReport& report,
                      std::string& why) {
  report = StateLoadReport{};
  if (!machine.ram) {
    why = "the machine is not running";
    return false;
  }
  StateFile file;
  if (!decode_state_file(bytes, file, why)) return false;
  const StateHeader& h = file.header;
  if (h.model != kModel) {
    why = "the state is of another model ('" + h.model + "')";
    return false;
  }
  if (h.ipl_rom_hash != ipl_rom_hash()) {
    why = "the state was made with another IPL ROM than this machine's";
    return false;
  }
  // The main memory is later copied with this machine's size, so the sizes must be equal.
  if (h.ram_size != machine.ram_size) {
    why = "the state was made for " + std::to_string(h.ram_size / 1024) + " KB of main memory; this machine has " +
          std::to_string(machine.ram_size / 1024) + " KB";
    return false;
  }
  if (h.cg_rom_hash != cg_rom_hash()) report.notes.push_back("the state was made with another CG ROM (font) image");

  // The record: a copy of the running one, every section read over it.
  auto staged = std::make_unique<MachineState>(machine);
  // Made when the first missing section needs it and shared by the later ones.
  std::unique_ptr<MachineState> fresh;
  int count = 0;
  const RecordSection* sections = record_sections(count);
  for (int i = 0; i < count; ++i) {
    const RecordSection& rs = sections[i];
    const StateSection* s = file.find(rs.name);
    // A newer layout cannot be read. A required section refuses the file; an optional one is then
    // treated as missing and takes the reset path below.
    if (s && s->version > rs.version) {
      if (rs.required) {
        why = "the state's section '" + std::string(rs.name) + "' is of a newer version (" +
              std::to_string(s->version) + ") than this KORU reads";
        return false;
      }
      report.notes.push_back("section '" + std::string(rs.name) + "' is of a newer version: the device is reset");
      s = nullptr;
    }
    if (!s) {
      if (rs.required) {
        why = "the state has no '" + std::string(rs.name) + "' section";
        return false;
      }
      if (!fresh) fresh = fresh_record();
      // Copies just this section's saved fields from the fresh record. Fields the section skips
      // keep the running machine's values.
      copy_runs(runs_of(section_mask(rs, false)), *staged, *fresh);
      // A section dropped for its newer version already has a note, and find still returns it, so
      // it does not get a second one.
      if (file.find(rs.name) == nullptr)
        report.notes.push_back("the state has no '" + std::string(rs.name) +
                               "' section: the device starts from its reset state");
      continue;
    }
    Archive a = Archive::reader(s->body.data(), s->body.size(), s->version);
    rs.walk(a, *staged);
    // Refuses a body that is too short as well as one with bytes left over. The zeros a short read
    // leaves behind are in the staged copy alone.
    if (!a.complete()) {
      why = "the state's section '" + std::string(rs.name) + "' is damaged";
      return false;
    }
  }
  // Waits until all sections are read, since the sound check compares two fields and a section may
  // have come from the fresh record.
  if (const char* bad = impossible_section(*staged)) {
    why = "the state's section '" + std::string(bad) + "' holds values no machine has";
    return false;
  }
  if (staged->opm.fm_mode != machine.opm.fm_mode) {
    why = "the state was saved with the FM setting's back-end " + std::to_string(staged->opm.fm_mode) +
          "; this machine runs " + std::to_string(machine.opm.fm_mode);
    return false;
  }

  // The memories.
  auto memory = [&](const char* name, std::size_t size, bool required, const uint8_t*& data) {
    // True with `data` null means an optional section is missing; the running machine then keeps
    // that memory as it is.
    data = nullptr;
    const StateSection* s = file.find(name);
    if (!s) {
      if (required) why = std::string("the state has no '") + name + "' section";
      return !required;
    }
    // The exact size is what permits the later copies to run without tests of their own.
    if (s->body.size() != size) {
      why = std::string("the state's section '") + name + "' is damaged";
      return false;
    }
    data = s->body.data();
    return true;
  };
  const uint8_t *main_memory, *video_memory, *sram_memory;
  if (!memory(kMainMemory, machine.ram_size, true, main_memory) ||
      !memory(kVideoMemory, kTextVramBytes + kGraphicStoreSize, false, video_memory) ||
      !memory(kSramMemory, kSramSize, false, sram_memory)) {
    return false;
  }

  LoadedFrame frame;
  if (const StateSection* s = file.find(kFrame); s && !read_frame(*s, frame)) {
    why = "the state's section 'frame' is damaged";
    return false;
  }
  if (const StateSection* s = file.find(kHostTimers)) {
    // Same order as make_state writes. The due cycles are just handed to the caller in the report;
    // the clock origin is also applied at the end of this function.
    ByteReader r(s->body);
    report.has_timer_due = r.u8() != 0;
    report.slow_due = r.u64();
    report.fast_due = r.u64();
    report.has_clock_origin = r.u8() != 0;
    report.clock_origin = static_cast<int64_t>(r.u64());
    if (!r.done()) {
      why = "the state's section 'host_timers' is damaged";
      return false;
    }
  }

  // The disk images: each must still hold what the state saw, or the user says to go on.
  const StateSection* disk_section = file.find(kDisks);
  if (!disk_section) {
    why = "the state has no 'disks' section";
    return false;
  }
  std::vector<ImageIdentity> saved_ids;
  {
    ByteReader r(disk_section->body);
    uint32_t n = r.u32();
    // The limit of 64 keeps a damaged count from growing the list without end. A longer list then
    // fails the test below, which wants exactly kImageSlots entries.
    for (uint32_t i = 0; i < n && !r.bad() && i < 64; ++i) {
      ImageIdentity id;
      id.present = r.u8() != 0;
      id.path = r.text();
      id.size = r.u64();
      id.hash = r.u64();
      saved_ids.push_back(id);
    }
    if (!r.done() || saved_ids.size() != static_cast<std::size_t>(kImageSlots)) {
      why = "the state's section 'disks' is damaged";
      return false;
    }
  }
  std::vector<bool> floppy_usable(kFloppyDrives, true);
  for (int slot = 0; slot < kImageSlots; ++slot) {
    const ImageIdentity& saved = saved_ids[static_cast<std::size_t>(slot)];
    if (!saved.present) continue;
    ImageIdentity now;
    // Looks at the file the state names, not at what the drive holds now. Size and hash must both
    // match.
    bool readable = identify(saved.path, now);
    if (readable && now.size == saved.size && now.hash == saved.hash) continue;
    std::string message = slot_name(slot) + ": the image '" + saved.path + "' " +
                          (readable ? "is no longer what the state saw (its contents differ)" : "cannot be read");
    // Without an accept callback, a changed or unreadable image refuses the load.
    if (!disks.accept || !disks.accept(message)) {
      why = message;
      return false;
    }
    report.notes.push_back(message + "; the load goes on with the image as it is now");
    // A floppy image that can be read but has changed stays usable and is inserted; one that
    // cannot be read leaves its drive empty.
    if (!readable && slot < kFloppyDrives) floppy_usable[static_cast<std::size_t>(slot)] = false;
  }
  for (const StateSection& s : file.sections) {
    // A section added to make_state must be listed here too, or each load reports it as coming
    // from a newer KORU.
    bool known = s.name == kMainMemory || s.name == kVideoMemory || s.name == kSramMemory || s.name == kFrame ||
                 s.name == kHostTimers || s.name == kDisks || s.name == kThumbnail;
    for (int i = 0; i < count && !known; ++i) known = s.name == sections[i].name;
    if (!known) report.notes.push_back("section '" + s.name + "' of a newer KORU is skipped");
  }

  // Everything is read and checked: the machine switches over.
  reset_host_drive();
  // The drives are changed before the record is copied, so that the loaded drive fields go over
  // whatever inserting and ejecting set. A drive that already holds the right image is left alone.
  for (int d = 0; d < kFloppyDrives; ++d) {
    const ImageIdentity& saved = saved_ids[static_cast<std::size_t>(d)];
    const FloppyDrive& now = machine.floppy[d];
    bool inserted = now.presence != 0 || now.inserted_flag != 0;
    if (saved.present && floppy_usable[static_cast<std::size_t>(d)]) {
      if (!inserted || absolute(now.image_name.str()) != saved.path) insert_image(d, saved.path);
    } else if (inserted) {
      eject_image(d);
    }
  }
  uint32_t newest = staged->cpu.trace_index();
  // The host tick stands for a timer source on emulated time; one on the host's clock
  // (the window's) keeps what it had.
  int64_t live_host_tick = machine.queue.host_tick;
  uint64_t due = 0;
  bool live_ticks_on_host_clock =
      has_host() && machine.timer.slow_id != 0 && !host_clock().timers().next_due_cycle(machine.timer.slow_id, due);
  int32_t midi_output = staged->midi.output_state;
  // The live output state is kept through the copy, and the saved one goes to midi_restore_output
  // as an argument, so that call can see both.
  staged->midi.output_state = machine.midi.output_state;
  copy_runs(field_runs(), machine, *staged);
  // Points into the running machine's own ring, since the staged record is freed on return. The
  // mask keeps the index inside the ring.
  machine.cpu.trace_cur = &machine.cpu.trace_ring[newest & kTraceRingMask];
  if (live_ticks_on_host_clock) machine.queue.host_tick = live_host_tick;
  // Must follow the copy, which would otherwise mark the drive as loaded again.
  for (int d = 0; d < kFloppyDrives; ++d) {
    // A drive whose image could not be inserted again is empty, whatever the state says.
    if (!floppy_usable[static_cast<std::size_t>(d)] && saved_ids[static_cast<std::size_t>(d)].present) {
      eject_image(d);
      machine.floppy[d].ejected_flag = 1;
    }
  }
  std::memcpy(machine.ram, main_memory, machine.ram_size);
  if (video_memory) {
    // Text memory comes first in the body and graphic memory follows at kTextVramBytes, as
    // make_state joined them.
    std::memcpy(machine.ram + kTextVramBase, video_memory, kTextVramBytes);
    std::memcpy(machine.ram + kGraphicVramBase, video_memory + kTextVramBytes, kGraphicStoreSize);
  }
  if (sram_memory) std::memcpy(machine.ram + kSramBase, sram_memory, kSramSize);
  rebuild_bus();

  // Host-side caches made again from the record.
  if (machine.sound.resampler.out_rate != 0) {
    // A scratch resampler is set up so that the loaded one keeps its position and samples; just
    // the filter and its length are taken over.
    Resampler probe;
    resampler_init(probe, machine.sound.resampler.out_rate);
    machine.sound.resampler.filter = probe.filter;
    machine.sound.resampler.taps = probe.taps;  // the same filter, so the same length
  } else {
    machine.sound.resampler.filter = nullptr;
  }
  opl_restore();
  midi_restore_output(midi_output);
  if (has_host()) host_sound().stop_wave();
  restore_host_drive();

  VideoOutput& out = video_output();
  // Pixels can be reused only in the output's present format. The size is taken from the frame
  // either way; the output's own format is not changed.
  bool same_format = frame.present && frame.format16 == out.format16;
  if (frame.present) {
    out.width = frame.width;
    out.height = frame.height;
    compute_scale(out, out.width, out.height);
    out.resize_pending = 1;
  }
  if (same_format && frame.has_pixels && out.pixels) {
    // The loaded vector is the full buffer, so the copy covers all of it, and the dirty range then
    // spans the visible height.
    std::memcpy(out.pixels, frame.pixels.data(), frame.pixels.size() * 2);
    out.dirty_top = 0;
    out.dirty_bottom = out.height;
  } else {
    // Another pixel format: the host colours are made again and everything is redrawn.
    forget_contrast();
    rebuild_colour_table();
    force_full_redraw();
  }
  if (report.has_clock_origin && has_host()) host_clock().set_clock_origin(report.clock_origin);
  leave_fast_path();
  return true;
}

// Reads at most 16 times the largest section size, and puts the path in front of whatever reason
// load_state_bytes gives.
bool load_state(const std::string& path, const StateDiskCheck& disks, StateLoadReport& report, std::string& why) {
  UserFileRead r = read_user_file(path, 16 * kStateMaxSectionBytes);
  if (r.status != UserFileRead::kRead) {
    why = "cannot read '" + path + "': " + (r.status == UserFileRead::kMissing ? "no such file" : r.reason);
    return false;
  }
  std::vector<uint8_t> bytes(r.data.begin(), r.data.end());
  if (!load_state_bytes(bytes, disks, report, why)) {
    why = "'" + path + "' is not loaded: " + why;
    return false;
  }
  return true;
}

// Needs no running machine, just a decoded file. On failure `rgb` is unchanged, but width and
// height may already be overwritten.
bool state_thumbnail(const StateFile& file, int& width, int& height, std::vector<uint8_t>& rgb) {
  const StateSection* s = file.find(kThumbnail);
  if (!s) return false;
  ByteReader r(s->body);
  width = static_cast<int>(r.u32());
  height = static_cast<int>(r.u32());
  // Tested before the multiplication, which bounds the pixel data to 1024 * 1024 * 3 bytes.
  if (r.bad() || width <= 0 || height <= 0 || width > 1024 || height > 1024) return false;
  const uint8_t* p = r.raw(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  if (!p) return false;
  rgb.assign(p, p + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  return true;
}

}  // namespace koru
