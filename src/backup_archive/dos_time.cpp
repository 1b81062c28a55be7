/*
 * Turns a system clock instant into local calendar fields, and packs any calendar fields into the
 * two 16-bit DOS words. `local_wall_clock` and `dos_stamp` are separate steps, and only
 * `dos_stamp` clamps.
 */
#include "backup_archive/dos_time.h"

#include <algorithm>
#include <ctime>

namespace backup_archive {

DosStamp dos_stamp(const WallClock& clock) {
  int hour = std::clamp(clock.hour, 0, 23);
  int minute = std::clamp(clock.minute, 0, 59);
  int second = std::clamp(clock.second, 0, 59);
  int year = std::clamp(clock.year, 1980, 2107);
  int month = std::clamp(clock.month, 1, 12);
  int day = std::clamp(clock.day, 1, 31);
  // The time word halves the seconds, so 23:59:59 gives 23×2048 + 59×32 + 29.
  return DosStamp{static_cast<std::uint16_t>(hour * 2048 + minute * 32 + second / 2),
                  static_cast<std::uint16_t>((year - 1980) * 512 + month * 32 + day)};
}

WallClock local_wall_clock(std::chrono::system_clock::time_point when) {
  std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  // If `localtime_r` fails, the result is the default WallClock, whose fields all lie inside the
  // clamp ranges.
  if (!::localtime_r(&seconds, &local)) return {};
  // `tm_year` counts from 1900 and `tm_mon` from 0, so both are shifted to the calendar values
  // that `dos_stamp` expects.
  return WallClock{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace backup_archive
