#pragma once
// The one DOS time and date stamp that every record of an archive carries.

#include <chrono>
#include <cstdint>

namespace backup_archive {

struct DosStamp {
  std::uint16_t time = 0;
  std::uint16_t date = 0;

  bool operator==(const DosStamp&) const = default;
};

// A wall-clock reading as calendar fields (month 1-12, day 1-31, as the clock gives them).
struct WallClock {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// time = hour × 2048 + minute × 32 + second ÷ 2, date = (year − 1980) × 512 + month × 32 + day,
// each field clamped into what the format can hold (year 1980-2107, a month or day of 0 taken as 1).
DosStamp dos_stamp(const WallClock& clock);

// The local wall clock at `when`.
WallClock local_wall_clock(std::chrono::system_clock::time_point when);

}  // namespace backup_archive
