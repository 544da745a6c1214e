#include "io/io_dma.h"

namespace koru {

// The controller's registers arrive with the DMA module; until then it presents the
// uninitialised vector.
uint32_t dmac_interrupt_vector() { return 0x0F; }

}  // namespace koru
