#pragma once
// The configuration file and the settings derived from it.

namespace koru {

// Re-derives what depends on the options: the drawing interval and the host services
// the settings switch on or off.
void apply_settings();

}  // namespace koru
