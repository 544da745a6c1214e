# Every library KORU links comes from Debian's packages (scripts/setup installs them).
# Only what the whole build needs is looked for here; each library is looked for by the
# folder whose target uses it, and only there: FreeType, fontconfig, libedit and libpng in
# src/host, Qt in src/host/qt, SDL2 in src/host/sdl, RtMidi, FluidSynth and ALSA in
# src/host/midi, AdPlug in src/sound, libpng again in tools.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

# 68000 programs are assembled from their source at build time: the host drive's driver
# for Human68k (KORUDRV.SYS) and the tests' programs.
find_program(M68K_AS m68k-linux-gnu-as REQUIRED)
find_program(M68K_LD m68k-linux-gnu-ld REQUIRED)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)

if(KORU_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
