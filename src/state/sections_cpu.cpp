// The sections of the record's own fields, the CPU, the bus, the event queue and the
// timers' bookkeeping.

#include "state/sections.h"

namespace koru {

void walk_machine(Archive& a, MachineState& m) {
  a.skip(m.ram);       // this process's image of the address space
  a.skip(m.ram_size);  // in the header: a state loads only into a machine of its size
  a.field(m.service_requests);
  a.field(m.run_flags);
  a.field(m.continue_slice);
  a.skip(m.options);  // the user's settings stay the user's
  a.field(m.frame_count);
  a.skip(m.host_muted);      // an input from the window
  a.skip(m.rom_access_map);  // the program's own file of IPL ROM accesses
  a.skip(m.key_map);         // the key-map file's tables
  a.field(m.hd_led);
}

void walk_cpu(Archive& a, MachineState& m) {
  CpuState& c = m.cpu;
  a.field(c.regs);
  a.field(c.pc);
  a.field(c.usp);
  a.field(c.ssp);
  a.field(c.ccr);
  a.field(c.x);
  a.field(c.sys);
  a.skip(c.fetch_base);  // a host address: derived again from pc after the load
  a.field(c.attention);
  a.field(c.fault_address);
  a.field(c.fault_status);
  a.field(c.irq.pending);
  a.field(c.irq.level);
  a.field(c.irq.vector_offset);
  a.field(c.irq.request_mask);
  a.field(c.exception_in_progress);
  a.field(c.trace_phase);
  a.field(c.cpu_idle);
  // The execution history: its newest slot by number.
  uint32_t newest = a.reading() ? 0 : c.trace_index();
  a.skip(c.trace_cur);
  if (a.mode() != Archive::Mode::kCover) a.field(newest);
  if (a.reading()) c.trace_cur = &c.trace_ring[newest & kTraceRingMask];
  // Each entry as pc, kind, three unused bytes, value and address: the kind as the history
  // names it, not as the ring codes it.
  for (uint32_t i = 0; i < kTraceRingSize; ++i) {
    TraceSlot& s = c.trace_ring[i];
    TraceOperand& o = c.trace_operands[i];
    a.field(s.pc);
    if (a.mode() == Archive::Mode::kCover) {
      a.field(s.code);
    } else {
      TraceKind kind = trace_kind(s.code);
      a.field(kind);
      if (a.reading()) s.code = trace_code(kind);
    }
    a.field(s.unused);
    a.field(o.value);
    a.field(o.address);
  }
}

void walk_bus(Archive& a, MachineState& m) {
  MemoryBus& b = m.bus;
  // The page tables hold this process's handlers: they are installed again after the load
  // from the devices' state. The watches are the debugger's, not the machine's.
  a.skip(b.read8);
  a.skip(b.read16);
  a.skip(b.read32);
  a.skip(b.write8);
  a.skip(b.write16);
  a.skip(b.write32);
  a.skip(b.fetch);
  a.skip(b.plain_read);
  a.skip(b.plain_write);
  a.skip(b.plain_modify);
  a.field(b.probe_mode);
  a.field(b.probe_error);
  a.skip(b.read_watch);
  a.skip(b.write_watch);
  a.skip(b.watch_hit_address);
  a.skip(b.watch_hit_kind);
  a.skip(b.watch_countdown);
  a.skip(b.watch_delay);
}

void walk_queue(Archive& a, MachineState& m) {
  EventQueue& q = m.queue;
  a.field(q.slot);
  a.field(q.cycles_executed);
  a.field(q.cycles_since_tick);
  a.field(q.cycles_total);
  a.field(q.run_budget);
  a.field(q.cpu_left);
  a.field(q.cpu_armed);
  a.field(q.next_slot);
  a.field(q.cycle_base);
  a.field(q.target_cycle_base);
  a.field(q.cycles_lifetime);
  a.field(q.host_tick);
}

void walk_timer(Archive& a, MachineState& m) {
  TimerState& t = m.timer;
  a.skip(t.slow_id);  // the host's timers, started again by the loop
  a.skip(t.fast_id);
  a.field(t.pacer.real_time);
  a.field(t.pacer.emulated_time);
  a.field(t.pacer.fast_period_us);
  a.field(t.pacer.frame_duration);
  a.field(t.speed_ring);
  a.field(t.speed_index);
}

}  // namespace koru
