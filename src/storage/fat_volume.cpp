// Reading and changing a Human68k FAT volume in memory: blank images, directories, files.

#include "storage/fat_volume.h"

#include <cstring>

#include "base/le_bytes.h"
#include "storage/sjis_name.h"

namespace koru {
namespace {

// Builds blank floppy and hard-disk images and edits the FAT volume inside an image held wholly in
// memory. open() finds where the volume starts and layout() checks its parameter block and sets
// the geometry that the cluster and FAT arithmetic relies on, so nothing else runs before them.
// Paths are walked one component at a time from folder 0, the root, to a cluster number, and a
// folder's entries are then scanned as byte offsets into the image. Changes go straight into that
// same buffer, where a file or folder is a directory entry plus a chain of FAT links that have to
// agree.
constexpr uint32_t kFloppySector = 1024;
constexpr uint32_t kFloppySectors = 1232;
constexpr uint32_t kFloppyRootEntries = 192;
constexpr uint32_t kFloppyFatSectors = 2;
constexpr uint32_t kRecord = 256;
// Counted in 256-byte records, so the partition starts at byte 33 * 256 = 8448.
constexpr uint32_t kPartitionRecord = 33;  // after the boot program and the partition table
constexpr uint32_t kHardDiskRootEntries = 512;

// The partition table is big-endian, while the FAT structures go through the little-endian
// helpers; the two sets must not be mixed.
uint32_t be32(const uint8_t* p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
void put32be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Returns false so that a bool method can report and leave in one statement; methods that return
// an optional call it and then return nullopt. A null `why` is allowed, and lookup() relies on
// that.
bool fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

// The boot sector of a blank volume: a parameter block at the MS-DOS offsets, which
// Human68k's floppy driver reads, and a program that says the disk does not start a
// system when the IPL ROM boots it.
void write_boot_sector(uint8_t* b, uint32_t sector, uint32_t reserved, uint32_t root, uint32_t sectors, uint8_t media,
                       uint32_t fat_sectors, uint32_t track_sectors, uint32_t heads, bool fat16) {
  static const uint8_t kProgram[] = {0x43, 0xFA, 0x00, 0x06,  // lea message(pc),a1
                                     0x70, 0x21,              // moveq #_B_PRINT,d0
                                     0x4E, 0x4F,              // trap #15
                                     0x60, 0xFE};             // bra.s *
  static const char kMessage[] = "Not a system disk\r\n";
  b[0] = 0x60;  // bra.s to the program
  // The branch counts from offset 2, so it lands on 2 + 0x3C = 0x3E, where kProgram is copied
  // below. Moving the program means changing this byte too.
  b[1] = 0x3C;
  b[2] = 0x90;
  std::memcpy(b + 3, "KORU    ", 8);
  put16(b + 11, sector);
  b[13] = 1;
  put16(b + 14, reserved);
  b[16] = 2;
  put16(b + 17, root);
  // A count that does not fit 16 bits is stored as 0 here and in full at +32; layout() reads the
  // two fields by the same rule.
  put16(b + 19, sectors < 0x10000 ? sectors : 0);
  b[21] = media;
  put16(b + 22, fat_sectors);
  put16(b + 24, track_sectors);
  put16(b + 26, heads);
  if (sectors >= 0x10000) put32(b + 32, sectors);
  // The extended block other FAT readers look for: signature, serial number, label.
  b[38] = 0x29;
  put32(b + 39, 0x4B4F5255);
  std::memcpy(b + 43, "NO NAME    ", 11);
  std::memcpy(b + 54, fat16 ? "FAT16   " : "FAT12   ", 8);
  std::memcpy(b + 0x3E, kProgram, sizeof kProgram);
  std::memcpy(b + 0x3E + sizeof kProgram, kMessage, sizeof kMessage);
}

// Splits at the first dot; without one the whole name is the stem and the extension is empty.
void split_name(const std::string& name, std::string& stem, std::string& ext) {
  std::size_t dot = name.find('.');
  // A dot inside a double-byte character is no separator; the name rules keep it so.
  stem = name.substr(0, dot);
  ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// No component is a folder's entry for itself or its parent: a change through one would
// free or overwrite a folder while its own entry stays. False, with the reason, when one is.
bool plain_names(const std::vector<std::string>& path, std::string* why) {
  for (const std::string& part : path)
    if (part == "." || part == "..") return fail(why, "\".\" and \"..\" name no file of their own");
  return true;
}

}  // namespace

std::string entry_name(const uint8_t* e) {
  if (e[0] == 0 || e[0] == 0xE5) return {};
  std::string stem(reinterpret_cast<const char*>(e), 8);
  // 0xE5 as a first byte means deleted, so a name that really begins with that byte is stored with
  // 0x05; store_entry() does the reverse.
  if (stem[0] == 0x05) stem[0] = static_cast<char>(0xE5);
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  // The stem continues at +12, behind the extension and attribute. LONGFILENAME.TXT is kept as
  // LONGFILE at +0, TXT at +8 and NAME at +12, and is joined again here.
  for (int i = 12; i < 22 && e[i] != 0; ++i) stem.push_back(static_cast<char>(e[i]));
  std::string ext(reinterpret_cast<const char*>(e + 8), 3);
  while (!ext.empty() && ext.back() == ' ') ext.pop_back();
  return ext.empty() ? stem : stem + "." + ext;
}

std::vector<uint8_t> FatVolume::blank_floppy() {
  // The zero fill already gives free FAT entries and an empty root folder, since a first byte of 0
  // ends a folder.
  std::vector<uint8_t> b(kXdfBytes, 0);
  write_boot_sector(b.data(), kFloppySector, 1, kFloppyRootEntries, kFloppySectors, 0xFE, kFloppyFatSectors, 8, 2,
                    false);
  for (uint32_t copy = 0; copy < 2; ++copy) {
    uint8_t* fat = &b[(1 + copy * kFloppyFatSectors) * kFloppySector];
    // Entries 0 and 1 belong to no cluster. As 12-bit values these three bytes read 0xFFE and
    // 0xFFF.
    fat[0] = 0xFE;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
  }
  return b;
}

std::optional<std::vector<uint8_t>> FatVolume::blank_hard_disk(uint32_t megabytes, std::string* why) {
  // Human68k 3.02 mounts this layout at 2, 10, 20, 40, 48, 60 and 63 MB (tried); at 64 MB
  // it finds no volume.
  if (megabytes < 1 || megabytes > 63) {
    fail(why, "the size must be 1 to 63 MB");
    return std::nullopt;
  }
  uint32_t records = megabytes * 1024 * 1024 / kRecord;
  // Sectors here are 1024 bytes, four records each, and the division drops a remainder. For 10 MB
  // there are 40960 records, and (40960 - 33) / 4 gives 10231 sectors.
  uint32_t sectors = (records - kPartitionRecord) / 4;
  std::vector<uint8_t> b(static_cast<std::size_t>(records) * kRecord, 0);
  uint8_t* table = &b[4 * kRecord];
  std::memcpy(table, "X68K", 4);
  put32be(table + 4, records);
  put32be(table + 8, records);
  put32be(table + 12, records);
  // The first partition entry: name, start record, length in records. open() looks for this name
  // and takes the start from the field 8 bytes into the entry.
  std::memcpy(table + 16, "Human68k", 8);
  put32be(table + 24, kPartitionRecord);
  put32be(table + 28, sectors * 4);
  // FAT12 as long as the clusters it leaves number fewer than 4085.
  uint32_t fat_sectors = (3 * (sectors + 2) + 2047) / 2048;
  // The FAT is first sized for 12-bit entries, rounded up to whole sectors, to see how many
  // clusters remain. 4 MB leaves 4087 - 1 - 12 - 16 = 4058 and stays FAT12; 5 MB leaves 5078 and
  // becomes FAT16. The limit must match the one in layout(), which works out the type from the
  // cluster count and not from the label in the boot sector.
  bool fat16 = sectors - 1 - 2 * fat_sectors - kHardDiskRootEntries * 32 / 1024 >= 4085;
  if (fat16) fat_sectors = (2 * (sectors + 2) + 1023) / 1024;
  uint8_t* boot = &b[kPartitionRecord * kRecord];
  write_boot_sector(boot, 1024, 1, kHardDiskRootEntries, sectors, 0xF8, fat_sectors, 32, 1, fat16);
  for (uint32_t copy = 0; copy < 2; ++copy) {
    uint8_t* fat = boot + (1 + copy * fat_sectors) * 1024;
    fat[0] = 0xF8;
    fat[1] = 0xFF;
    fat[2] = 0xFF;
    // With 16-bit entries the two reserved ones take four bytes, 0xFFF8 and 0xFFFF.
    if (fat16) fat[3] = 0xFF;
  }
  return b;
}

// The signature at record 4 is tested before the size, so an image that carries it is taken as a
// hard disk whatever its length. Anything else must have exactly the size of a 2HD floppy.
std::optional<FatVolume> FatVolume::open(std::vector<uint8_t> image, std::string* why) {
  std::size_t base = 0;
  if (image.size() >= 5 * kRecord && std::memcmp(&image[4 * kRecord], "X68K", 4) == 0) {
    const uint8_t* entry = &image[4 * kRecord + 16];
    if (std::memcmp(entry, "Human68k", 8) != 0) {
      fail(why, "the hard-disk image's first partition is not a Human68k partition");
      return std::nullopt;
    }
    // Only the low 24 bits of the field count as the start record.
    base = static_cast<std::size_t>(be32(entry + 8) & 0xFFFFFF) * kRecord;
  } else if (image.size() != kXdfBytes) {
    fail(why, "not a 2HD floppy image (1261568 bytes) nor a SASI hard-disk image with an X68K partition table");
    return std::nullopt;
  }
  FatVolume v(std::move(image));
  if (!v.layout(base, why)) return std::nullopt;
  return v;
}

// Reads the parameter block at `base` and refuses any volume whose figures would lead the later
// offset arithmetic outside the image. The members are valid only after it returns true.
bool FatVolume::layout(std::size_t base, std::string* why) {
  if (base + 64 > image_.size()) return fail(why, "the partition lies outside the image");
  base_ = base;
  const uint8_t* b = &image_[base];
  sector_ = le16(b + 11);
  cluster_sectors_ = b[13];
  reserved_ = le16(b + 14);
  fats_ = b[16];
  root_entries_ = le16(b + 17);
  total_sectors_ = le16(b + 19) ? le16(b + 19) : le32(b + 32);
  fat_sectors_ = le16(b + 22);
  // The sector size is tested first because the root-folder test divides by it. The root has to
  // fill whole sectors, or the start of the data area computed below would be rounded down into
  // it.
  bool sane = (sector_ == 256 || sector_ == 512 || sector_ == 1024) && cluster_sectors_ != 0 && reserved_ != 0 &&
              fats_ >= 1 && fats_ <= 2 && root_entries_ != 0 && root_entries_ % (sector_ / 32) == 0 &&
              fat_sectors_ != 0;
  if (!sane) return fail(why, "the volume has no valid FAT parameter block (not a Human68k disk?)");
  // Reserved sectors, FAT copies and root folder come before the first cluster. On a blank floppy
  // that is 1 + 2 * 2 + 192 * 32 / 1024 = 11 sectors, leaving 1221 clusters.
  uint32_t data = reserved_ + fats_ * fat_sectors_ + root_entries_ * 32 / sector_;
  if (total_sectors_ <= data || base_ + static_cast<std::size_t>(total_sectors_) * sector_ > image_.size())
    return fail(why, "the volume's parameter block does not match the image's size");
  clusters_ = (total_sectors_ - data) / cluster_sectors_;
  fat16_ = clusters_ >= 4085;
  uint32_t entries = fat_sectors_ * sector_ * 8 / (fat16_ ? 16 : 12);
  // Cluster numbers run from 2 to clusters_ + 1, so the FAT needs two entries more than there are
  // clusters. This keeps fat_get() inside the FAT for each valid number; the blank floppy has 1365
  // entries for the 1223 it needs.
  if (entries < clusters_ + 2) return fail(why, "the volume's FAT is too small for its clusters");
  return true;
}

// Reads the first FAT copy only. Two FAT12 entries share three bytes: cluster 4 is the low 12 bits
// of the word at byte 6, cluster 5 the high 12 bits of the word at byte 7. `c` must be below
// clusters_ + 2.
uint32_t FatVolume::fat_get(uint32_t c) const {
  const uint8_t* fat = &image_[base_ + static_cast<std::size_t>(reserved_) * sector_];
  if (fat16_) return le16(fat + c * 2);
  uint32_t v = le16(fat + c * 3 / 2);
  return c & 1 ? v >> 4 : v & 0xFFF;
}

// Writes every FAT copy, so they stay alike. In FAT12 the half byte that belongs to the
// neighbouring entry is kept: storing 0xABC for cluster 5 puts 0xC in the high half of byte 7 and
// 0xAB in byte 8. Higher bits are dropped, so 0xFFFF becomes the FAT12 end mark 0xFFF.
void FatVolume::fat_set(uint32_t c, uint32_t value) {
  for (uint32_t copy = 0; copy < fats_; ++copy) {
    uint8_t* fat = &image_[base_ + static_cast<std::size_t>(reserved_ + copy * fat_sectors_) * sector_];
    if (fat16_) {
      put16(fat + c * 2, value);
      continue;
    }
    uint8_t* p = fat + c * 3 / 2;
    if (c & 1) {
      p[0] = static_cast<uint8_t>((p[0] & 0x0F) | (value << 4 & 0xF0));
      p[1] = static_cast<uint8_t>(value >> 4);
    } else {
      p[0] = static_cast<uint8_t>(value);
      p[1] = static_cast<uint8_t>((p[1] & 0xF0) | (value >> 8 & 0x0F));
    }
  }
}

// Cluster 2 is the first in the data area. A smaller number would wrap around in the unsigned
// subtraction, so callers check the range first.
std::size_t FatVolume::cluster_offset(uint32_t c) const {
  uint32_t data = reserved_ + fats_ * fat_sectors_ + root_entries_ * 32 / sector_;
  return base_ + (static_cast<std::size_t>(data) + static_cast<std::size_t>(c - 2) * cluster_sectors_) * sector_;
}

// Returns used, deleted and never used slots alike, in folder order; callers decide where to stop.
// The root has a fixed place and size, other folders follow their cluster chain.
bool FatVolume::folder_slots(uint32_t folder, std::vector<std::size_t>& out, std::string* why) const {
  out.clear();
  if (folder == 0) {
    std::size_t root = base_ + static_cast<std::size_t>(reserved_ + fats_ * fat_sectors_) * sector_;
    for (uint32_t i = 0; i < root_entries_; ++i) out.push_back(root + i * 32);
    return true;
  }
  for (uint32_t c = folder, steps = 0; !end_of_chain(c); c = fat_get(c), ++steps) {
    // The step count ends a chain that loops back on itself; the range test catches links to free
    // or nonexistent clusters.
    if (c < 2 || c >= clusters_ + 2 || steps > clusters_) return fail(why, "a folder's cluster chain is broken");
    std::size_t at = cluster_offset(c);
    for (uint32_t i = 0; i < cluster_bytes() / 32; ++i) out.push_back(at + i * 32);
  }
  return true;
}

// Compares names with both sides put through sjis_upper() and returns the first match. A broken
// folder chain gives no entry and no reason, just like a missing name.
std::optional<FatEntry> FatVolume::lookup(uint32_t folder, const std::string& name) const {
  std::vector<std::size_t> slots;
  if (!folder_slots(folder, slots, nullptr)) return std::nullopt;
  std::string want = sjis_upper(name);
  for (std::size_t at : slots) {
    const uint8_t* e = &image_[at];
    if (e[0] == 0) break;
    if (e[0] == 0xE5 || (e[11] & kAttrVolume)) continue;
    std::string n = entry_name(e);
    if (sjis_upper(n) != want) continue;
    FatEntry f;
    f.name = n;
    f.attr = e[11];
    f.time = static_cast<uint16_t>(le16(e + 22));
    f.date = static_cast<uint16_t>(le16(e + 24));
    f.cluster = le16(e + 26);
    f.size = le32(e + 28);
    // write() and remove() use this offset to mark the entry deleted.
    f.offset = at;
    return f;
  }
  return std::nullopt;
}

// An empty path is the root. A ".." entry that holds cluster 0 leads back to the root too, because
// 0 stands for it here as well.
bool FatVolume::resolve_folder(const std::vector<std::string>& folder, uint32_t& cluster, std::string* why) const {
  cluster = 0;
  for (const std::string& part : folder) {
    std::optional<FatEntry> e = lookup(cluster, part);
    if (!e) return fail(why, "no such folder");
    if (!(e->attr & kAttrFolder)) return fail(why, "not a folder");
    cluster = e->cluster;
  }
  return true;
}

bool FatVolume::list(const std::vector<std::string>& folder, std::vector<FatEntry>& out, std::string* why) const {
  out.clear();
  uint32_t cluster = 0;
  if (!resolve_folder(folder, cluster, why)) return false;
  std::vector<std::size_t> slots;
  if (!folder_slots(cluster, slots, why)) return false;
  for (std::size_t at : slots) {
    const uint8_t* e = &image_[at];
    if (e[0] == 0) break;
    if (e[0] == 0xE5 || (e[11] & kAttrVolume)) continue;
    std::string n = entry_name(e);
    if (n == "." || n == "..") continue;
    if (std::optional<FatEntry> f = lookup(cluster, n)) out.push_back(*f);
  }
  return true;
}

std::optional<FatEntry> FatVolume::find(const std::vector<std::string>& path, std::string* why) const {
  if (path.empty()) {
    fail(why, "no name given");
    return std::nullopt;
  }
  uint32_t cluster = 0;
  std::vector<std::string> folder(path.begin(), path.end() - 1);
  if (!resolve_folder(folder, cluster, why)) return std::nullopt;
  std::optional<FatEntry> e = lookup(cluster, path.back());
  if (!e) fail(why, "no such file");
  return e;
}

bool FatVolume::read(const FatEntry& e, std::vector<uint8_t>& out, std::string* why) const {
  out.clear();
  if (e.attr & kAttrFolder) return fail(why, "is a folder");
  uint32_t c = e.cluster;
  // The entry's size decides how much is read, not the end mark. 2500 bytes in 1024-byte clusters
  // are taken as 1024, 1024 and 452, and an empty file never touches the FAT, so its cluster may
  // be 0.
  for (uint32_t steps = 0; out.size() < e.size; ++steps, c = fat_get(c)) {
    if (c < 2 || c >= clusters_ + 2 || steps > clusters_) return fail(why, "the file's cluster chain is broken");
    std::size_t n = std::min<std::size_t>(cluster_bytes(), e.size - out.size());
    const uint8_t* p = &image_[cluster_offset(c)];
    out.insert(out.end(), p, p + n);
  }
  return true;
}

// Collects the free clusters first and links them only when there are enough, so a full disk
// leaves the FAT unchanged. Clusters 5, 6 and 9 become 5 to 6, 6 to 9, and 9 to the end mark.
// Their old contents remain; callers clear them.
std::optional<uint32_t> FatVolume::allocate(uint32_t count, std::string* why) {
  std::vector<uint32_t> got;
  for (uint32_t c = 2; c < clusters_ + 2 && got.size() < count; ++c)
    if (fat_get(c) == 0) got.push_back(c);
  if (got.size() < count) {
    fail(why, "the disk is full");
    return std::nullopt;
  }
  for (std::size_t i = 0; i < got.size(); ++i) fat_set(got[i], i + 1 < got.size() ? got[i + 1] : 0xFFFF);
  // A count of 0 succeeds with cluster 0, which is what the entry of an empty file holds; only a
  // full disk gives nullopt.
  return got.empty() ? 0 : got[0];
}

void FatVolume::free_chain(uint32_t c) {
  for (uint32_t steps = 0; c >= 2 && c < clusters_ + 2 && steps <= clusters_; ++steps) {
    // The link has to be read before it is cleared. Cluster 0 of an empty file never enters the
    // loop, and a chain that loops back meets an entry already set to 0 and stops.
    uint32_t next = fat_get(c);
    fat_set(c, 0);
    if (end_of_chain(next)) break;
    c = next;
  }
}

// Finds a slot without marking it as taken; it is claimed only when store_entry() fills it, so no
// second slot may be sought before then.
std::optional<std::size_t> FatVolume::free_slot(uint32_t folder, std::string* why) {
  std::vector<std::size_t> slots;
  if (!folder_slots(folder, slots, why)) return std::nullopt;
  for (std::size_t at : slots)
    if (image_[at] == 0 || image_[at] == 0xE5) return at;
  // The root lies in a fixed area between the FATs and the data and cannot grow. Other folders get
  // one more cluster below.
  if (folder == 0) {
    fail(why, "the root folder is full");
    return std::nullopt;
  }
  std::optional<uint32_t> c = allocate(1, why);
  if (!c) return std::nullopt;
  uint32_t last = folder;
  while (!end_of_chain(fat_get(last))) last = fat_get(last);
  fat_set(last, *c);
  std::size_t at = cluster_offset(*c);
  // The new cluster must be zero, so that the slot after the returned one ends the folder instead
  // of showing old file data as entries.
  std::memset(&image_[at], 0, cluster_bytes());
  return at;
}

// Writes all 32 bytes of the entry. The extension is copied at its full length and the stem's rest
// goes to +12, so the name must already have passed human_name_fits(); a longer one would run into
// the fields behind.
void FatVolume::store_entry(std::size_t at, const std::string& name, uint8_t attr, uint16_t time, uint16_t date,
                            uint32_t cluster, uint32_t size) {
  uint8_t* e = &image_[at];
  std::memset(e, 0, 32);
  std::string stem, ext;
  // split_name() would cut these two at their first dot and leave an empty stem.
  if (name == "." || name == "..") {
    stem = name;
  } else {
    split_name(name, stem, ext);
  }
  std::memset(e, ' ', 11);
  std::memcpy(e, stem.data(), std::min<std::size_t>(stem.size(), 8));
  if (stem.size() > 8) std::memcpy(e + 12, stem.data() + 8, stem.size() - 8);
  std::memcpy(e + 8, ext.data(), ext.size());
  if (e[0] == 0xE5) e[0] = 0x05;
  e[11] = attr;
  put16(e + 22, time);
  put16(e + 24, date);
  put16(e + 26, cluster);
  put32(e + 28, size);
}

bool FatVolume::write(const std::vector<std::string>& path, const std::vector<uint8_t>& data, uint16_t time,
                      uint16_t date, std::string* why) {
  if (path.empty()) return fail(why, "no name given");
  if (!plain_names(path, why)) return false;
  if (!human_name_fits(path.back()))
    return fail(why, "the name does not fit Human68k's rules (18 + 3, no \"*+,/:;<=>?[\\]|)");
  uint32_t folder = 0;
  if (!resolve_folder({path.begin(), path.end() - 1}, folder, why)) return false;
  if (std::optional<FatEntry> old = lookup(folder, path.back())) {
    if (old->attr & kAttrFolder) return fail(why, "a folder of that name exists");
    // The old chain and slot are released before new ones are sought, so the replacement can use
    // them again.
    free_chain(old->cluster);
    image_[old->offset] = 0xE5;
  }
  std::optional<std::size_t> slot = free_slot(folder, why);
  if (!slot) return false;
  // Rounded up: 2500 bytes need 3 clusters of 1024, and no data needs none, in which case the copy
  // loop is skipped.
  uint32_t count = static_cast<uint32_t>((data.size() + cluster_bytes() - 1) / cluster_bytes());
  std::optional<uint32_t> first = allocate(count, why);
  if (!first) return false;
  uint32_t c = *first;
  for (std::size_t done = 0; done < data.size(); done += cluster_bytes(), c = fat_get(c)) {
    std::size_t n = std::min<std::size_t>(cluster_bytes(), data.size() - done);
    std::size_t at = cluster_offset(c);
    // Clears the part of the last cluster that the data does not fill, which would otherwise keep
    // bytes of an earlier file.
    std::memset(&image_[at], 0, cluster_bytes());
    std::memcpy(&image_[at], data.data() + done, n);
  }
  store_entry(*slot, path.back(), kAttrArchive, time, date, *first, static_cast<uint32_t>(data.size()));
  return true;
}

bool FatVolume::remove(const std::vector<std::string>& path, std::string* why) {
  if (!plain_names(path, why)) return false;
  std::optional<FatEntry> e = find(path, why);
  if (!e) return false;
  if (e->attr & kAttrFolder) {
    // Every entry in use counts, named or not, except the folder's own two.
    std::vector<std::size_t> slots;
    // folder_slots() takes 0 for the root, so without this test the root's entries would be
    // examined in place of the folder's.
    if (e->cluster == 0) return fail(why, "the folder's entry names no cluster of its own");
    if (!folder_slots(e->cluster, slots, why)) return false;
    for (std::size_t at : slots) {
      const uint8_t* s = &image_[at];
      if (s[0] == 0) break;
      if (s[0] == 0xE5) continue;
      std::string n = entry_name(s);
      // Only entries that also have the folder attribute pass as the folder's own two; a file with
      // such a name keeps the folder from being removed.
      if ((n == "." || n == "..") && (s[11] & kAttrFolder)) continue;
      return fail(why, "the folder is not empty");
    }
  }
  free_chain(e->cluster);
  image_[e->offset] = 0xE5;
  return true;
}

bool FatVolume::make_folder(const std::vector<std::string>& path, uint16_t time, uint16_t date, std::string* why) {
  if (path.empty()) return fail(why, "no name given");
  if (!plain_names(path, why)) return false;
  if (!human_name_fits(path.back())) return fail(why, "the name does not fit Human68k's rules");
  uint32_t parent = 0;
  if (!resolve_folder({path.begin(), path.end() - 1}, parent, why)) return false;
  if (lookup(parent, path.back())) return fail(why, "the name exists");
  // The slot is sought before the folder's own cluster, as this step may itself take a cluster to
  // extend the parent.
  std::optional<std::size_t> slot = free_slot(parent, why);
  if (!slot) return false;
  std::optional<uint32_t> c = allocate(1, why);
  if (!c) return false;
  std::size_t at = cluster_offset(*c);
  std::memset(&image_[at], 0, cluster_bytes());
  store_entry(at, ".", kAttrFolder, time, date, *c, 0);
  // For a folder in the root, `parent` is 0, the value resolve_folder() understands as the root.
  store_entry(at + 32, "..", kAttrFolder, time, date, parent, 0);
  // The entry in the parent comes last, when the cluster it points to already holds a complete
  // empty folder.
  store_entry(*slot, path.back(), kAttrFolder, time, date, *c, 0);
  return true;
}

}  // namespace koru
