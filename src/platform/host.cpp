// The one HostServices instance the core talks to.

#include "platform/host.h"

#include <cassert>

namespace koru {
namespace {
HostServices* g_host = nullptr;
}

void set_host(HostServices* h) { g_host = h; }

bool has_host() { return g_host != nullptr; }

HostServices& host() {
  assert(g_host != nullptr && "no HostServices installed");
  return *g_host;
}

}  // namespace koru
