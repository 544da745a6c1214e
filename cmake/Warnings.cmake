# Warnings for our own targets; libraries from the system are included as system headers.
add_library(koru_warnings INTERFACE)
target_compile_options(koru_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
# GCC's shadow check for locals only; clang (the fuzz build) has no such level.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(koru_warnings INTERFACE -Wshadow=local)
endif()
