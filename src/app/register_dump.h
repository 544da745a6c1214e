#pragma once
// The register dump "register.log": CRTC, video controller, sprite controller, event
// queue, area set, MFP, DMA, ADPCM and FM registers as a text file.

#include <string>

namespace koru {

std::string register_dump_text();
// Rewrites "register.log" in the current directory; a file that cannot be opened is
// skipped.
void write_register_dump();

}  // namespace koru
