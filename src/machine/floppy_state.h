#pragma once
// The floppy drives' record.

#include <cstdint>

#include "base/fixed_string.h"
#include "base/register_bits.h"

namespace koru {

inline constexpr int kFloppyDrives = 4;

// Host paths can be as long as PATH_MAX.
inline constexpr std::size_t kImagePathSize = 4096;

// The drive's own bits of the IOCS drive-check status (FloppyDrive::status_bits); the call
// adds the media bits (inserted, not inserted) itself.
inline constexpr RegisterBits32 kDriveWriteProtected{0x08};  // the user chose read-only
inline constexpr RegisterBits32 kDriveEjectInhibited{0x40};
inline constexpr RegisterBits32 kDriveLampBlink{0x80};  // the access lamp blinks while empty

struct FloppyDrive {
  FixedString<kImagePathSize> image_name;  // the image the user chose; saved as FD0-FD3
  FixedString<kImagePathSize> image_path;  // the file disk calls open (a DIM image's raw copy)
  int32_t presence;                        // 0 no disk, 1 idle, above 1 access lamp on (counted down)
  int32_t inserted_flag;                   // set by an insertion, read and cleared by the media-change check
  uint32_t status_bits;                    // kDrive... bits above
  int32_t media_type;                      // bits 0-1 geometry index, bit 7 image_path is a temporary copy
  int32_t ejected_flag;                    // set by every eject, read and cleared by the media-change check
};

}  // namespace koru
