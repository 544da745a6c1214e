// The DMA controller's registers, channel 2's memory-to-memory transfers, channel 3's
// hand-over to the ADPCM, errors and interrupts.

#include "io/io_dma.h"

#include "cpu/mc68_etc.h"
#include "cpu/memory.h"
#include "io/io_area.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

// Why a channel 2 operation failed: the bus's own codes 1-4 (odd address, unmapped
// address) followed by the controller's.
enum TransferError : uint32_t {
  kErrConfiguration = 5,  // chain mode 1 is reserved
  kErrTiming = 6,         // started while CSR still reports the previous operation
  kErrCount = 7,          // a count of zero, or a link chain that never ends
};

// CER codes: 0x05 address error, 0x09 bus error, 0x01 configuration, 0x02 operation
// timing, 0x0D count error.
uint8_t cer_code(uint32_t error) {
  static constexpr uint8_t kCer[8] = {0x00, 0x05, 0x05, 0x09, 0x09, 0x01, 0x02, 0x0D};
  return kCer[error];
}

// A link array chain is followed for as many entries as an array chain can hold at most;
// links that lead back into the chain would otherwise keep the controller busy for ever.
constexpr uint32_t kMaxLinkEntries = 0xFFFF;

constexpr uint32_t kChannel2 = 2;
constexpr uint32_t kCcr2 = kChannel2 * 0x40 + kDmaCcr;
constexpr uint32_t kCcr3 = 3 * 0x40 + kDmaCcr;

uint8_t& reg(uint32_t channel, uint32_t offset) { return machine.dma.reg[(channel * 0x40 + offset) & 0xFF]; }

uint32_t operand_size(uint8_t ocr) {
  static constexpr uint32_t kSize[4] = {1, 2, 4, 1};
  return kSize[kOcrSize.of(ocr)];
}

// The step of an address count field of SCR.
int32_t count_step(uint32_t field) {
  static constexpr int32_t kStep[4] = {0, 1, -1, 0};
  return kStep[field];
}

uint32_t read_unit(uint32_t address, uint32_t size) {
  switch (size) {
    case 1: return bus_read8(address);
    case 2: return bus_read16(address);
    default: return bus_read32(address);
  }
}

void write_unit(uint32_t address, uint32_t value, uint32_t size) {
  switch (size) {
    case 1: bus_write8(address, value); break;
    case 2: bus_write16(address, value); break;
    default: bus_write32(address, value); break;
  }
}

// Moves n operands between memory address m and device address d with the channel's
// DCR, OCR and SCR. The device address is left where the block ended, so that chained
// blocks continue from there. Stops at the first bus failure.
void transfer_block(uint32_t m, uint32_t& d, uint32_t n) {
  const uint8_t dcr = reg(kChannel2, kDmaDcr);
  const uint8_t ocr = reg(kChannel2, kDmaOcr);
  const uint8_t scr = reg(kChannel2, kDmaScr);
  uint32_t size = operand_size(ocr);
  int32_t memory_step = count_step(kScrMemoryCount.of(scr));
  // Device types 2 and 3 are addressed by their acknowledge line, not by DAR.
  int32_t device_step = kDcrDeviceType.of(dcr) >= 2 ? 0 : count_step(kScrDeviceCount.of(scr));
  if (kDcrPortSize16.in(dcr)) {
    memory_step *= static_cast<int32_t>(size);
    device_step *= static_cast<int32_t>(size);
  } else {
    // An 8-bit port sits on every other address: each operand goes over byte by byte.
    n *= size;
    device_step *= 2;
    size = 1;
  }
  const bool device_to_memory = kOcrDeviceToMemory.in(ocr);
  uint32_t& source = device_to_memory ? d : m;
  uint32_t& destination = device_to_memory ? m : d;
  const MemoryBus& bus = machine.bus;
  for (; n > 0; --n) {
    uint32_t value = read_unit(source, size);
    // A failed read cycle ends the operation before anything is written.
    if (bus.probe_error) return;
    write_unit(destination, value, size);
    if (bus.probe_error) return;
    m += static_cast<uint32_t>(memory_step);
    d += static_cast<uint32_t>(device_step);
  }
}

// Channel 2's whole operation by its chain mode; returns 0 or the TransferError.
uint32_t run_channel2() {
  const MemoryBus& bus = machine.bus;
  if (reg(kChannel2, kDmaCsr) & (kCsrBtc | kCsrNdt | kCsrErr)) return kErrTiming;
  uint32_t device = dma_reg32(kChannel2, kDmaDar);
  switch (kOcrChain.of(reg(kChannel2, kDmaOcr))) {
    case 0: {  // no chain: MTC operands at MAR
      uint32_t count = dma_reg16(kChannel2, kDmaMtc);
      if (count == 0) return kErrCount;
      transfer_block(dma_reg32(kChannel2, kDmaMar), device, count);
      return bus.probe_error;
    }
    case 2: {  // array chain: BTC entries of address long and count word at BAR
      uint32_t entries = dma_reg16(kChannel2, kDmaBtc);
      if (entries == 0) return kErrCount;
      uint32_t entry = dma_reg32(kChannel2, kDmaBar);
      for (; entries > 0; --entries, entry += 6) {
        uint32_t address = bus_read32(entry);
        uint32_t count = bus_read16(entry + 4);
        if (bus.probe_error) return bus.probe_error;
        if (count == 0) return kErrCount;
        transfer_block(address, device, count);
        if (bus.probe_error) return bus.probe_error;
      }
      return 0;
    }
    case 3: {  // link array chain: address long, count word, next-entry long; 0 ends it
      uint32_t entry = dma_reg32(kChannel2, kDmaBar);
      for (uint32_t i = 0; i < kMaxLinkEntries; ++i) {
        uint32_t address = bus_read32(entry);
        uint32_t count = bus_read16(entry + 4);
        uint32_t link = bus_read32(entry + 6);
        if (bus.probe_error) return bus.probe_error;
        if (count == 0) return kErrCount;
        transfer_block(address, device, count);
        if (bus.probe_error) return bus.probe_error;
        if (link == 0) return 0;
        entry = link;
      }
      return kErrCount;
    }
    default:  // chain mode 1 is reserved
      return kErrConfiguration;
  }
}

// The start of channel 2 copies at once, inside the CPU's write of CCR. The register file
// keeps what the program wrote; only CSR and CER report the outcome.
void start_channel2() {
  Dma& dma = machine.dma;
  // A transfer that writes channel 2's own CCR must not start itself again.
  if (dma.transfer_running) return;
  dma.transfer_running = 1;
  // The controller's cycles are those of another bus master: a failing one ends the
  // operation instead of raising an exception in the CPU.
  uint32_t error = as_bus_master(run_channel2);
  reg(kChannel2, kDmaCsr) = error ? kCsrErr : kCsrCoc | kCsrBtc | kCsrNdt;
  reg(kChannel2, kDmaCer) = cer_code(error);
  if (reg(kChannel2, kDmaCcr) & kCcrInt) {
    dmac_raise_interrupt(reg(kChannel2, error ? kDmaEiv : kDmaNiv));
  }
  dma.transfer_running = 0;
}

}  // namespace

namespace {
DmaChannel3Device g_channel3 = {};
bool channel3_device_runs() { return g_channel3.runs_channel && g_channel3.runs_channel(); }
}  // namespace

// While its device runs channel 3, the channel's registers are read through it, so that
// the counters it advances are current.
uint32_t dma_read8(uint32_t a) {
  const uint32_t k = a & 0xFF;
  if (k >= 0xC0 && channel3_device_runs()) return g_channel3.peek(k & 0x3F);
  return machine.dma.reg[k];
}

void dma_write8(uint32_t a, uint32_t v) {
  const uint32_t k = a & 0xFF;
  const uint8_t b = static_cast<uint8_t>(v);
  uint8_t& r = machine.dma.reg[k];
  if ((k & 0x3F) == kDmaCsr) {
    // CSR: a written one clears its status bit; COC reads 1 afterwards.
    r = static_cast<uint8_t>((r & ~b) | kCsrCoc);
  } else {
    r = b;
  }
  if (k >= 0xC0 && channel3_device_runs()) {
    g_channel3.poke(k & 0x3F, b);
  } else if (k == kCcr2 && (b & kCcrStr)) {
    start_channel2();
  } else if (k == kCcr3 && (b & (kCcrStr | kCcrInt)) == (kCcrStr | kCcrInt)) {
    if (g_channel3.started) g_channel3.started();
  }
}

uint32_t dma_reg8(uint32_t channel, uint32_t offset) { return reg(channel, offset); }
uint32_t dma_reg16(uint32_t channel, uint32_t offset) {
  return static_cast<uint32_t>(reg(channel, offset) << 8 | reg(channel, offset + 1));
}
uint32_t dma_reg32(uint32_t channel, uint32_t offset) {
  return dma_reg16(channel, offset) << 16 | dma_reg16(channel, offset + 2);
}

void dmac_raise_interrupt(uint32_t vector) {
  machine.dma.interrupt_vector = static_cast<uint8_t>(vector);
  schedule(kSlotDmac, 1);
}

uint32_t dmac_interrupt_vector() { return machine.dma.interrupt_vector; }

void dma_reset() {
  machine.bus.probe_mode = 0;
  machine.dma.transfer_running = 0;
}

void install_dma_channel3(const DmaChannel3Device& device) { g_channel3 = device; }

void install_dma() {
  install_io_slot(2, byte_pair_slot<dma_read8, dma_write8>());
  set_level_vector_source(3, dmac_interrupt_vector);
}

}  // namespace koru
