// The record's sections: every byte of every sub-record is a saved field or skipped by
// name, a change of any field changes its section, and every section reads back what it
// wrote.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "machine/machine_state.h"
#include "state/save_state.h"
#include "state/sections.h"
#include "support/machine_fixture.h"

namespace koru::test {
namespace {

std::vector<uint8_t> section_mask(const RecordSection& s, MachineState& m, bool skipped_too) {
  std::vector<uint8_t> mask(sizeof(MachineState), 0);
  Archive a = Archive::cover(&m, mask, skipped_too);
  s.walk(a, m);
  return mask;
}

std::vector<uint8_t> write_section(const RecordSection& s, MachineState& m) {
  std::vector<uint8_t> body;
  Archive a = Archive::writer(body);
  s.walk(a, m);
  return body;
}

bool read_section(const RecordSection& s, MachineState& m, const std::vector<uint8_t>& body) {
  Archive a = Archive::reader(body.data(), body.size(), s.version);
  s.walk(a, m);
  return a.complete();
}

// The members of the record, each with the bytes of it that no walk covers: its padding
// (counted by hand from the layout; a member the walks skip whole has none left). A new
// field that no walk covers shows as a member with more such bytes than listed.
struct Member {
  const char* name;
  std::size_t offset, size, align;
  std::size_t padding;
};

#define KORU_MEMBER(f, padding) \
  Member { #f, offsetof(MachineState, f), sizeof(MachineState::f), alignof(decltype(MachineState::f)), padding }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
const std::vector<Member>& members() {
  // clang-format off
  static const std::vector<Member> m = {
      KORU_MEMBER(ram, 0),              KORU_MEMBER(ram_size, 0),     KORU_MEMBER(service_requests, 0),
      KORU_MEMBER(run_flags, 0),        KORU_MEMBER(continue_slice, 0),
      KORU_MEMBER(options, 0),          // skipped whole
      KORU_MEMBER(frame_count, 0),      KORU_MEMBER(host_muted, 0),
      // After cpu_idle (3), and after trace_cur up to the history ring's alignment.
      KORU_MEMBER(cpu, 3 + (65536 - 136)),
      KORU_MEMBER(bus, 3),              // the tables and watches are skipped whole; after probe_error's kind byte
      KORU_MEMBER(rom_access_map, 0),   KORU_MEMBER(queue, 4),        KORU_MEMBER(timer, 0),
      KORU_MEMBER(area_set, 0),         KORU_MEMBER(system_port, 0),  KORU_MEMBER(mfp, 4),
      KORU_MEMBER(keyboard, 0),         KORU_MEMBER(type_ahead, 0),   KORU_MEMBER(key_map, 0),
      KORU_MEMBER(rtc, 3),              KORU_MEMBER(sram, 0),         KORU_MEMBER(dma, 0),
      KORU_MEMBER(crtc, 1),             KORU_MEMBER(vc, 2),           KORU_MEMBER(raster_log, 0),
      KORU_MEMBER(video, 4),            KORU_MEMBER(sprite, 2),       KORU_MEMBER(opm, 3),
      // After adpcm_fresh (2), 4 in each YM2151 channel and 3 after its LFO, CSM and
      // noise bytes, 3 in the MSM6258, 4 after the resampler's counts.
      KORU_MEMBER(sound, 2 + 8 * 4 + 3 + 3 + 4),
      KORU_MEMBER(adpcm, 2),            KORU_MEMBER(fdc, 0),          KORU_MEMBER(floppy, 0),
      KORU_MEMBER(hd_led, 0),           KORU_MEMBER(host_drive, 192), KORU_MEMBER(ppi, 0),
      KORU_MEMBER(joy, 0),              KORU_MEMBER(mouse, 0),        KORU_MEMBER(scc, 2),
      KORU_MEMBER(midi, 4),             KORU_MEMBER(boot_watch, 3),   KORU_MEMBER(rs232c, 0),
  };
  // clang-format on
  return m;
}
#pragma GCC diagnostic pop

class StateSectionsTest : public MachineTest {
 protected:
  // Pseudo-random contents in every field of the record, as a section would read them
  // back (a text's last byte is its end).
  void scramble() {
    std::mt19937 rng(1234);
    auto* b = reinterpret_cast<uint8_t*>(&machine);
    std::vector<uint8_t> fields = record_coverage(false);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (fields[i]) b[i] = static_cast<uint8_t>(rng());
    }
    int count = 0;
    const RecordSection* sections = record_sections(count);
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(read_section(sections[i], machine, write_section(sections[i], machine)));
  }
};

// The list above names every member of the record: between two of them (and after the
// last) there is only the room the next one's alignment leaves.
TEST_F(StateSectionsTest, TheMemberListCoversTheRecord) {
  std::vector<Member> m = members();
  std::sort(m.begin(), m.end(), [](const Member& a, const Member& b) { return a.offset < b.offset; });
  std::size_t end = 0;
  for (const Member& x : m) {
    EXPECT_LT(x.offset - end, x.align) << "something lies before " << x.name << " that the list does not name";
    end = x.offset + x.size;
  }
  EXPECT_LT(sizeof(MachineState) - end, alignof(MachineState)) << "something lies after the last member";
}

TEST_F(StateSectionsTest, EveryByteOfTheRecordIsAFieldOrSkippedByName) {
  std::vector<uint8_t> covered = record_coverage(true);
  for (const Member& m : members()) {
    std::size_t uncovered =
        static_cast<std::size_t>(std::count(covered.begin() + static_cast<std::ptrdiff_t>(m.offset),
                                            covered.begin() + static_cast<std::ptrdiff_t>(m.offset + m.size), 0));
    EXPECT_EQ(uncovered, m.padding) << m.name
                                    << ": bytes that no section walks (add the field to its device's walk, "
                                       "or skip it by name)";
  }
}

TEST_F(StateSectionsTest, ChangingAnyFieldChangesItsSection) {
  ASSERT_NO_FATAL_FAILURE(scramble());
  int count = 0;
  const RecordSection* sections = record_sections(count);
  auto* b = reinterpret_cast<uint8_t*>(&machine);
  for (int s = 0; s < count; ++s) {
    std::vector<uint8_t> mask = section_mask(sections[s], machine, false);
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < mask.size(); ++i) {
      if (mask[i]) offsets.push_back(i);
    }
    const std::vector<uint8_t> before = write_section(sections[s], machine);
    // Every byte of the small sections, an even spread of the large ones.
    std::size_t step = offsets.size() > 1024 ? offsets.size() / 1024 : 1;
    for (std::size_t k = 0; k < offsets.size(); k += step) {
      uint8_t& byte = b[offsets[k]];
      uint8_t saved = byte;
      byte = static_cast<uint8_t>(byte ^ 0x01);
      std::vector<uint8_t> after = write_section(sections[s], machine);
      byte = saved;
      if (after == before) {
        ADD_FAILURE() << "section '" << sections[s].name << "': record offset " << offsets[k]
                      << " changes nothing that is saved";
        break;
      }
    }
  }
}

TEST_F(StateSectionsTest, EachSectionReadsBackWhatItWrote) {
  ASSERT_NO_FATAL_FAILURE(scramble());
  int count = 0;
  const RecordSection* sections = record_sections(count);
  auto copy = std::make_unique<MachineState>();
  for (int s = 0; s < count; ++s) {
    std::memset(static_cast<void*>(copy.get()), 0, sizeof(MachineState));
    std::vector<uint8_t> body = write_section(sections[s], machine);
    ASSERT_TRUE(read_section(sections[s], *copy, body)) << sections[s].name;
    std::vector<uint8_t> mask = section_mask(sections[s], machine, false);
    const auto* a = reinterpret_cast<const uint8_t*>(&machine);
    const auto* b = reinterpret_cast<const uint8_t*>(copy.get());
    for (std::size_t i = 0; i < mask.size(); ++i) {
      if (mask[i] && a[i] != b[i]) {
        ADD_FAILURE() << "section '" << sections[s].name << "': record offset " << i << " reads back differently";
        break;
      }
    }
    // A body one byte short, or with a byte to spare, is no section of this version.
    std::vector<uint8_t> shorter(body.begin(), body.end() - 1);
    EXPECT_FALSE(read_section(sections[s], *copy, shorter)) << sections[s].name;
    body.push_back(0);
    EXPECT_FALSE(read_section(sections[s], *copy, body)) << sections[s].name;
  }
}

}  // namespace
}  // namespace koru::test
