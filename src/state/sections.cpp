// The table of the record's sections.

#include "state/sections.h"

namespace koru {
namespace {

// clang-format off
constexpr RecordSection kSections[] = {
    {"machine",          1, true,  walk_machine},
    {"cpu",              1, true,  walk_cpu},
    {"bus",              1, false, walk_bus},
    {"queue",            1, true,  walk_queue},
    {"timer",            1, false, walk_timer},
    {"area_set",         1, false, walk_area_set},
    {"system_port",      1, false, walk_system_port},
    {"mfp",              1, false, walk_mfp},
    {"keyboard",         1, false, walk_keyboard},
    {"type_ahead",       1, false, walk_type_ahead},
    {"rtc",              1, false, walk_rtc},
    {"sram",             1, false, walk_sram},
    {"dma",              1, false, walk_dma},
    {"ppi",              1, false, walk_ppi},
    {"joystick",         1, false, walk_joystick},
    {"mouse",            1, false, walk_mouse},
    {"scc",              1, false, walk_scc},
    {"midi",             1, false, walk_midi},
    {"rs232c",           1, false, walk_rs232c},
    {"crtc",             1, false, walk_crtc},
    {"video_controller", 1, false, walk_video_controller},
    {"raster_log",       1, false, walk_raster_log},
    {"video",            1, false, walk_video},
    {"sprite",           1, false, walk_sprite},
    {"opm",              1, false, walk_opm},
    {"sound_library",    1, false, walk_sound_library},
    {"adpcm",            1, false, walk_adpcm},
    {"fdc",              1, false, walk_fdc},
    {"floppy",           1, false, walk_floppy},
    {"host_drive",       1, false, walk_host_drive},
    {"boot_watch",       1, false, walk_boot_watch},
};
// clang-format on

}  // namespace

// The table is handed out in place, with `count` set beside it, so a caller neither copies nor
// frees it and has to stay below `count`. Its order is the file's order. Only "machine", "cpu" and
// "queue" are marked as required; a file that lacks one of the others can still load.
const RecordSection* record_sections(int& count) {
  // Counted from the array itself, so a new row needs no second change here: the 31 rows above
  // give 31. The division works only where `kSections` is still an array; the same sizeof on the
  // returned pointer would give a pointer's size.
  count = static_cast<int>(sizeof kSections / sizeof kSections[0]);
  return kSections;
}

}  // namespace koru
