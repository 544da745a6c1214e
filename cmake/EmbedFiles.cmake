# cmake -DOUTPUT=file.cpp -DNAMESPACE=ns -DINPUTS="a.qm;b.qm" -P EmbedFiles.cmake
# Writes a C++ source holding each input's bytes as an array named after its file
# (koru_en.qm: koru_en_qm) with its size.
set(text "// Generated from the files named below; not edited by hand.\n#include <cstddef>\n\nnamespace ${NAMESPACE} {\n")
foreach(input IN LISTS INPUTS)
  get_filename_component(name "${input}" NAME)
  string(MAKE_C_IDENTIFIER "${name}" id)
  file(READ "${input}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND text "extern const unsigned char ${id}[] = {${bytes}};\nextern const std::size_t ${id}_size = ${size};\n")
endforeach()
string(APPEND text "}  // namespace ${NAMESPACE}\n")
file(WRITE "${OUTPUT}" "${text}")
