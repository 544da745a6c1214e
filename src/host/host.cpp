/*
 * Shares one process-wide host pointer between installer and callers.
 */
#include "host/host.h"

#include <cassert>

namespace koru {
namespace {
HostServices* g_host = nullptr;
}

// Takes no ownership: `h` must outlive its use through host().
void set_host(HostServices* h) { g_host = h; }

HostServices& host() {
  assert(g_host != nullptr && "no HostServices installed");
  return *g_host;
}

}  // namespace koru
