# Every library KORU links comes from Debian's packages (scripts/setup installs them).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LIBEDIT REQUIRED IMPORTED_TARGET libedit)

if(KORU_BUILD_GUI)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  pkg_check_modules(ADPLUG REQUIRED IMPORTED_TARGET adplug)
  pkg_check_modules(RTMIDI REQUIRED IMPORTED_TARGET rtmidi)
endif()

if(KORU_BUILD_TESTS)
  find_package(GTest REQUIRED)
  # 68000 test programs are assembled from their source at build time.
  find_program(M68K_AS m68k-linux-gnu-as REQUIRED)
  find_program(M68K_LD m68k-linux-gnu-ld REQUIRED)
  find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)
endif()
