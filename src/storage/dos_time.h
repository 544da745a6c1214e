#pragma once
// Human68k's packed file times and dates (two seconds, 1980 to 2107) to and from the
// host's clock, for the host drive and the disk tool.

#include <cstdint>
#include <ctime>

namespace koru {

// A host time as a directory entry keeps it: before 1980 reads as 1980-01-01 0:00,
// after 2107 as that year's same day and time.
inline void dos_time(time_t t, uint16_t& time, uint16_t& date) {
  struct tm tm {};
  localtime_r(&t, &tm);
  if (tm.tm_year < 80) {
    time = 0;
    date = 1 << 5 | 1;
    return;
  }
  if (tm.tm_year > 207) tm.tm_year = 207;
  time = static_cast<uint16_t>(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  date = static_cast<uint16_t>((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

// A directory entry's time and date as the host's local time.
inline time_t host_time(uint16_t time, uint16_t date) {
  struct tm tm {};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = (date >> 5 & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = time >> 5 & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return mktime(&tm);
}

}  // namespace koru
