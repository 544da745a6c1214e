// Writing "register.log": each device's registers formatted as the dump lists them.

#include "app/register_dump.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "base/startup_log.h"
#include "base/user_file.h"
#include "machine/io_clock.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

// Builds the whole dump as one string in memory and hands it over for saving in a single step. A
// Dump gathers formatted lines while the section writers run one after another, each reading its
// registers straight from the shared machine record and changing nothing there. Small helpers turn
// a register value into the remark after the semicolon. The sections appear in the order in which
// register_dump_text() calls their writers.
class Dump {
 public:
  void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char buf[256];
    va_list args;
    va_start(args, format);
    // Text past 255 characters is cut off here, so a longer line would also lose its newline.
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    text_ += buf;
  }
  std::string& text() { return text_; }

 private:
  std::string text_;
};

constexpr const char* kColourModes[8] = {"0: 16c. x4p.", "1: 256c. x2p.", "2: ---",  "3: 64kc. x1p.",
                                         "4: 1024x1024", "5: ----",       "6: ----", "7: ----"};

// Takes the low five bits of R20; a value with no name of its own is shown in hex, so 0x12 gives
// "12h---".
std::string screen_mode(uint32_t bits) {
  switch (bits) {
    case 0x00: return "0 L: 256x256";
    case 0x01: return "1 L: 512x256";
    case 0x05: return "5 L: 512x512 i";
    case 0x10: return "10h H: 256x256";
    case 0x11: return "11h H: 512x256";
    case 0x15: return "15h H: 512x512";
    case 0x16: return "16h H: 768x512";
    default: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%xh---", bits);
      return buf;
    }
  }
}

// The formats in kPlain must each take exactly one number, because they are passed v alone. R12 to
// R19 alternate, X for even and Y for odd numbers.
std::string crtc_description(int n, uint32_t v) {
  static constexpr const char* kPlain[12] = {"H total    %d", "Hsync stop %d", "Hdisp start %d", "Hdisp stop %d",
                                             "V total    %d", "Vsync stop %d", "Vdisp start %d", "Vdisp stop %d",
                                             "H adjust   %d", "raster int %d", "t X scroll %d",  "t Y scroll %d"};
  char buf[96];
  if (n < 12) {
    std::snprintf(buf, sizeof buf, kPlain[n], v);
  } else if (n < 20) {
    std::snprintf(buf, sizeof buf, n % 2 == 0 ? "X scroll %d" : "Y scroll %d", v);
  } else if (n == 20) {
    // With v = 0x0316, bits 8 to 10 give 3 and the low five bits 0x16: "3: 64kc. x1p. 16h H:
    // 768x512".
    return std::string(kColourModes[(v >> 8) & 7]) + " " + screen_mode(v & 0x1F);
  } else if (n == 21) {
    std::string s;
    if (v & 0x100) s += "text同時on:";
    if (v & 0x200) s += "textmaskon:";
    // The access digit appears only when bit 8 or 9 is set: 0x0133 gives
    // "text同時on:access-3:copy.clr-3", 0x0033 just "copy.clr-3".
    if (v & 0x300) {
      std::snprintf(buf, sizeof buf, "access-%x:", (v >> 4) & 0xF);
      s += buf;
    }
    std::snprintf(buf, sizeof buf, "copy.clr-%x", v & 0xF);
    return s + buf;
  } else if (n == 22) {
    std::snprintf(buf, sizeof buf, "rast %d -> %d", v >> 8, v & 0xFF);
  } else if (n == 23) {
    std::snprintf(buf, sizeof buf, "bitmask %x", v);
  } else {
    // R24 lands here, as the dump runs one register further than the descriptions.
    return "";
  }
  return buf;
}

void dump_crtc(Dump& d) {
  d.line("[CRTC]\n");
  for (int n = 0; n < 25; ++n) {
    uint32_t v = machine.crtc.reg[n];
    d.line(" R%-2d=%04xH %-4d   ;%s\n", n, v, v, crtc_description(n, v).c_str());
  }
  d.line(" mod=%04x\n", machine.crtc.operation);
}

void dump_video(Dump& d) {
  d.line("[VIDEO]\n");
  const uint8_t* r = machine.vc.reg;
  for (int n = 0; n < 6; ++n) {
    uint32_t v = r[n];
    char desc[128] = "";
    switch (n) {
      case 1: std::snprintf(desc, sizeof desc, "%s", kColourModes[v & 7]); break;
      case 2: std::snprintf(desc, sizeof desc, "priority S(%d) T(%d) G(%d)", (v >> 4) & 3, (v >> 2) & 3, v & 3); break;
      case 3:
        std::snprintf(desc, sizeof desc, "G priority 4(%d) 3(%d) 2(%d) top1(%d)", (v >> 6) & 3, (v >> 4) & 3,
                      (v >> 2) & 3, v & 3);
        break;
      case 4:
        std::snprintf(desc, sizeof desc, "Ys(%d) AH(%d) VHT(%d) EXON(%d) H/P(%d) B/P(%d) G/G(%d) G/T(%d)", (v >> 7) & 1,
                      (v >> 6) & 1, (v >> 5) & 1, (v >> 4) & 1, (v >> 3) & 1, (v >> 2) & 1, (v >> 1) & 1, v & 1);
        break;
      case 5:
        std::snprintf(desc, sizeof desc, "SP(%d) T(%d) G1024(%d) G3(%d) G2(%d) G1(%d) G0(%d)", (v >> 6) & 1,
                      (v >> 5) & 1, (v >> 4) & 1, (v >> 3) & 1, (v >> 2) & 1, (v >> 1) & 1, v & 1);
        break;
      default: break;
    }
    d.line(" R%-d=%02x  ;%s\n", n, v, desc);
  }
}

// Without a memory image each byte reads as 0, so a dump taken then still completes.
uint32_t image_byte(uint32_t address) { return machine.ram ? machine.ram[address] : 0; }
// High byte first: 0x12 followed by 0x34 gives 0x1234.
uint32_t image_word(uint32_t address) { return image_byte(address) << 8 | image_byte(address + 1); }

void dump_sprite(Dump& d) {
  d.line("[SPRITE]\n");
  static constexpr const char* kLines[4] = {"256line", "512line", "2:undef", "3:undef"};
  for (uint32_t offset = 0x800; offset <= 0x810; offset += 2) {
    uint32_t v = image_word(0xEB0000 + offset);
    char desc[96] = "";
    switch (offset) {
      case 0x800:
      case 0x804: std::snprintf(desc, sizeof desc, "BG%d: X=%d", (offset - 0x800) / 4, v); break;
      case 0x802:
      case 0x806: std::snprintf(desc, sizeof desc, "BG%d: Y=%d", (offset - 0x802) / 4, v); break;
      case 0x808:
        std::snprintf(desc, sizeof desc, "BG0:(%d)%s  BG1:(%d)%s", (v >> 1) & 1, (v & 0x01) ? "on" : "off",
                      (v >> 4) & 1, (v & 0x08) ? "on" : "off");
        break;
      case 0x80A: std::snprintf(desc, sizeof desc, "Htotal %d", v); break;
      case 0x80C: std::snprintf(desc, sizeof desc, "Hdisp st. %d", v); break;
      case 0x80E: std::snprintf(desc, sizeof desc, "Vdisp st. %d", v); break;
      default:
        // Only 0x810 gets here. A value of 0x15 gives "H Hres(512line) Vres(512line)": bit 4, then
        // bits 0 and 1, then bits 2 and 3.
        std::snprintf(desc, sizeof desc, "%s Hres(%s) Vres(%s)", (v & 0x10) ? "H" : "L", kLines[v & 3],
                      kLines[(v >> 2) & 3]);
        break;
    }
    d.line(" R%-3x=%04xH %-5d  ;%s\n", offset, v, v, desc);
  }
}

void dump_counters(Dump& d) {
  d.line("[I counter]\n");
  const EventQueue& q = machine.queue;
  // A base of 0 would make the division below fail, so 1 stands in.
  uint32_t base = q.cycle_base ? q.cycle_base : 1;
  for (int i = 0; i < kSlotCount; ++i) {
    int64_t c = q.slot[i];
    // One base of cycles counts as 18 ms: with a base of 181818, a slot of 90909 shows 9ms. The
    // hex column keeps only the low 32 bits.
    d.line(" R%-2x=%08xH %4dms %s\n", i, static_cast<uint32_t>(c), static_cast<int>(c * 18 / base),
           kSlotTable[i].label);
  }
  d.line(" SYNC_BASE=%08xH\n", q.cycle_base);
}

void dump_devices(Dump& d) {
  d.line("[AREA]\n");
  d.line(" %02x\n", machine.area_set.value);
  d.line("[MFP]\n");
  for (uint32_t r = 1; r <= 51; r += 2) {
    // The register image; the addresses past it read as the device reads them, 0.
    uint32_t v = r < sizeof machine.mfp.image ? machine.mfp.image[r] : 0;
    d.line(" R%-2x=%02x\n", r, v);
  }
  d.line("[DMA]\n");
  for (uint32_t r = 0; r <= 254; r += 2) {
    d.line(" R%-2x=%04x\n", r, static_cast<uint32_t>(machine.dma.reg[r] << 8 | machine.dma.reg[r + 1]));
  }
  d.line("[ADPCM]\n");
  for (uint32_t r = 1; r <= 5; r += 2) d.line(" R%-d=%02x\n", r, image_byte(0xE92000 + r));
  d.line("[FM]\n");
  for (uint32_t r = 0; r < 256; ++r) d.line(" R%-2x=%02x\n", r, machine.opm.reg[r]);
}

}  // namespace

std::string register_dump_text() {
  Dump d;
  // write_register_dump() passes this same text as the mark of an earlier dump, so the two must
  // change together and nothing may be written before it.
  d.line("dump register\n");
  dump_crtc(d);
  dump_video(d);
  dump_sprite(d);
  dump_counters(d);
  dump_devices(d);
  // text() returns a reference, so without the move the whole string would be copied.
  return std::move(d.text());
}

void write_register_dump() {
  // Only over an earlier dump: the first line marks it.
  save_user_file("register.log", register_dump_text(), {"the register dump", "dump register"});
}

}  // namespace koru
