#include "io/io_key.h"

namespace koru {

// The key queue arrives with the keyboard module.
bool keyboard_has_data() { return false; }
void usart_receive() {}

// Text injection arrives with the keyboard module.
void advance_type_ahead() {}

}  // namespace koru
