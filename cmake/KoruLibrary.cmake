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
