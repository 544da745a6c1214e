// The RS-232C IOCS calls $30-$35, served with no port behind them, and their registration.

#include "io/io_232c.h"

#include "cpu/em_trap.h"
#include "machine/machine_state.h"

namespace koru {
namespace {

uint32_t& d0() { return machine.cpu.regs[0]; }
uint32_t d1() { return machine.cpu.regs[1]; }

// $30 SET232C: returns the previous mode; D1 = 0xFFFF in its low word only asks.
void set232c() {
  d0() = machine.rs232c.rs232c_mode & 0xFFFF;
  if ((d1() & 0xFFFF) != 0xFFFF) machine.rs232c.rs232c_mode = d1();
}
// $31 LOF232C: bytes waiting in the receive queue.
void lof232c() { d0() = 0; }
// $32 INP232C: there is never a byte to wait for, so the call returns at once and D0
// keeps what the caller had in it.
void inp232c() {}
// $33 ISNS232C: nothing received.
void isns232c() { d0() = 0; }
// $34 OSNS232C: always ready to send.
void osns232c() { d0() = 4; }
// $35 OUT232C: the byte in D1 goes nowhere.
void out232c() {}

}  // namespace

void register_rs232c_services() {
  register_iocs_service(0x30, set232c);
  register_iocs_service(0x31, lof232c);
  register_iocs_service(0x32, inp232c);
  register_iocs_service(0x33, isns232c);
  register_iocs_service(0x34, osns232c);
  register_iocs_service(0x35, out232c);
}

}  // namespace koru
