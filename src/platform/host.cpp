// The one HostServices instance the core talks to, and the front end's own counters.

#include "platform/host.h"

#include <cassert>

#include "platform/front_end.h"

namespace koru {
namespace {
HostServices* g_host = nullptr;
FrontEndState g_front_end;
}  // namespace

FrontEndState& front_end() { return g_front_end; }
void reset_front_end() { g_front_end = FrontEndState{}; }

void set_host(HostServices* h) { g_host = h; }

bool has_host() { return g_host != nullptr; }

HostServices& host() {
  assert(g_host != nullptr && "no HostServices installed");
  return *g_host;
}

}  // namespace koru
