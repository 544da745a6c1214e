# Warnings for our own targets; libraries from the system are included as system headers.
add_library(koru_warnings INTERFACE)
target_compile_options(koru_warnings INTERFACE -Wall -Wextra -Wshadow=local -Wno-missing-field-initializers)
