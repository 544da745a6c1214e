# koru_library(NAME): the static library of one source folder, called from that folder's
# CMakeLists.txt. Its sources are every .cpp file below the folder, subfolders included,
# found again at each build (CONFIGURE_DEPENDS), so a new file or subfolder cannot be left
# out; only a subfolder with a CMakeLists.txt of its own is left to that file's target.
# Every library sees the source root as its include folder ("cpu/memory.h").
function(koru_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(list_file IN LISTS own_lists)
    get_filename_component(sub "${list_file}" DIRECTORY)
    set(kept "")
    foreach(source IN LISTS sources)
      string(FIND "${source}" "${sub}/" at)
      if(NOT at EQUAL 0)
        list(APPEND kept "${source}")
      endif()
    endforeach()
    set(sources "${kept}")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${KORU_SOURCE_ROOT}")
  target_link_libraries(${name} PRIVATE koru_warnings)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
    # Position-dependent code addresses the machine record and the dispatch tables
    # directly (an indexed absolute operand) instead of forming each address from rip
    # first: about three host instructions fewer per emulated instruction in the CPU, and
    # the same gain in every device handler. Every program linking these libraries is
    # therefore linked as a fixed-address executable (koru_cpu passes -no-pie on).
    target_compile_options(${name} PRIVATE -fno-pie)
  endif()
  set_property(GLOBAL APPEND PROPERTY KORU_LIBRARY_SOURCES ${sources})
endfunction()

# koru_m68k_image(TARGET SOURCE FILE): a 68000 program KORU adds to the emulated system,
# assembled from SOURCE (beside the calling CMakeLists.txt) into the flat image FILE beside
# the koru executable, built with everything.
function(koru_m68k_image target source file)
  set(image "${PROJECT_BINARY_DIR}/src/${file}")
  set(object "${CMAKE_CURRENT_BINARY_DIR}/${target}.o")
  add_custom_command(OUTPUT "${image}"
    COMMAND ${M68K_AS} -m68000 -o "${object}" "${CMAKE_CURRENT_SOURCE_DIR}/${source}"
    COMMAND ${M68K_LD} -Ttext=0 --oformat binary -o "${image}" "${object}"
    DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${source}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${image}")
endfunction()

# koru_check_sources(FOLDER): stops the configuration when a .cpp file below FOLDER belongs
# to no library or program (a folder was added without its CMakeLists.txt, say).
function(koru_check_sources folder)
  file(GLOB_RECURSE all CONFIGURE_DEPENDS "${folder}/*.cpp")
  get_property(claimed GLOBAL PROPERTY KORU_LIBRARY_SOURCES)
  foreach(source IN LISTS all)
    if(NOT source IN_LIST claimed)
      message(FATAL_ERROR "${source} belongs to no target: give its folder a CMakeLists.txt "
                          "(see CONTRIBUTING.md) or list it in a program")
    endif()
  endforeach()
endfunction()

# koru_check_floors(FOLDER:LIBRARY ...): the house's floors, from the ground up. A source
# file under src/ may include headers of its own folder and of the folders named before
# its own, never of one named after it, and a library links only libraries of earlier
# floors; the configuration stops on the first file or library that reaches up, so that
# no two folders can include each other in a circle and the link graph has no cycle.
function(koru_check_floors)
  set(folders "")
  set(libraries "")
  foreach(pair IN LISTS ARGN)
    string(REPLACE ":" ";" parts "${pair}")
    list(GET parts 0 folder)
    list(GET parts 1 library)
    list(APPEND folders "${folder}")
    list(APPEND libraries "${library}")
  endforeach()
  # The floor of a path below src/: the longest folder that holds it.
  function(floor_of path out)
    set(best -1)
    set(best_length 0)
    set(i 0)
    foreach(folder IN LISTS folders)
      string(LENGTH "${folder}/" n)
      string(SUBSTRING "${path}" 0 ${n} head)
      if(head STREQUAL "${folder}/" AND n GREATER best_length)
        set(best ${i})
        set(best_length ${n})
      endif()
      math(EXPR i "${i} + 1")
    endforeach()
    set(${out} ${best} PARENT_SCOPE)
  endfunction()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS "${KORU_SOURCE_ROOT}/*.cpp" "${KORU_SOURCE_ROOT}/*.h")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH rel "${KORU_SOURCE_ROOT}" "${file}")
    floor_of("${rel}" own)
    if(own LESS 0)
      message(FATAL_ERROR "src/${rel} is on no floor: name its folder in koru_check_floors (src/CMakeLists.txt)")
    endif()
    file(STRINGS "${file}" includes REGEX "^#include \"[a-z0-9_/]+\\.h\"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([a-z0-9_/]+\\.h)\".*" "\\1" header "${line}")
      floor_of("${header}" target)
      if(target GREATER own)
        list(GET folders ${own} own_folder)
        list(GET folders ${target} target_folder)
        message(FATAL_ERROR "src/${rel} includes ${header}: ${own_folder}/ stands below ${target_folder}/ "
                            "(see the floors in src/CMakeLists.txt; reach up through a callback)")
      endif()
    endforeach()
  endforeach()
  set(i 0)
  foreach(library IN LISTS libraries)
    if(TARGET ${library})
      get_target_property(links ${library} LINK_LIBRARIES)
      foreach(link IN LISTS links)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
        list(FIND libraries "${link}" at)
        if(at GREATER_EQUAL ${i})
          message(FATAL_ERROR "${library} links ${link}, which stands on the same floor or above it")
        endif()
      endforeach()
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
endfunction()
