// The debugger's comment file comment.lst: any text is parsed, then the comments of
// addresses (the input's last words, and the ends of the address space) are looked up.

#include <string>

#include "debugger/comment_list.h"
#include "fuzz_support.h"

using namespace koru;
using namespace koru::fuzz;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  start_program();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  set_comment_list(std::string_view(reinterpret_cast<const char*>(data), size));
  Input in(data + (size > 16 ? size - 16 : 0), size > 16 ? 16 : size);
  for (uint32_t address : {0u, 0xFFFFFFu, 0xFFFFFFFFu, in.u32(), in.u32(), in.u32(), in.u32()}) {
    std::string comment;
    data_comment(address, comment);
    code_label(address, comment);
  }
  write_scratch("comment.lst", data, size);
  load_comment_list("", "");
  free_comment_list();
  return 0;
}
