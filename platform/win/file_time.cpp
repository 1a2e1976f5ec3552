/*
 * Converts UTC file times, counted in 100-nanosecond ticks since 1601, to local file times by
 * adding a module-wide offset in minutes. It also converts them to packed DOS date and time words:
 * the ticks are split into days and a second of the day, the days are moved to the 1970 epoch, and
 * CivilFromDays turns them into a Gregorian date.
 */
#include "win/file_time.h"

#include <cstdint>
#include <limits>

namespace {

LONG g_localTimeOffset = 0;

constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr int64_t kSecondsPerDay = 86'400;
// Days from 1 January 1601 to 1 January 1970.
constexpr int64_t kDaysFrom1601To1970 = 134'774;

uint64_t Ticks(const FILETIME& t) { return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }

// The civil date of a count of days since 1 January 1970 (proleptic Gregorian calendar).
void CivilFromDays(int64_t z, int64_t& year, unsigned& month, unsigned& day) {
  // Shifts the epoch to 1 March of year 0 so that leap days fall at the end of each year; eras are
  // 400-year blocks of 146097 days, floored for negative counts. Example: z = 0 gives 719468, era
  // 4, doe 135080, yoe 369, doy 306, mp 10, so day 1, month 1, year 1970.
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

LONG GetLocalTimeOffset() { return g_localTimeOffset; }
void SetLocalTimeOffset(LONG minutes) { g_localTimeOffset = minutes; }

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  if (!fileTime || !localFileTime) return FALSE;
  const int64_t utc = static_cast<int64_t>(Ticks(*fileTime));
  // File times are signed 64-bit counts on the platform: the top bit set is no file time.
  if (utc < 0) return FALSE;
  // A positive offset could overflow the sum, so it is tested first; a negative one can only push
  // the result below zero, which the next test catches. Example: an offset of 60 minutes adds
  // 36,000,000,000 ticks.
  const int64_t shift = static_cast<int64_t>(g_localTimeOffset) * kTicksPerMinute;
  if (shift > 0 && utc > std::numeric_limits<int64_t>::max() - shift) return FALSE;
  const int64_t local = utc + shift;
  if (local < 0) return FALSE;
  localFileTime->dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(local));
  localFileTime->dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(local) >> 32);
  return TRUE;
}

BOOL FileTimeToDosDateTime(const FILETIME* fileTime, WORD* fatDate, WORD* fatTime) {
  if (!fileTime || !fatDate || !fatTime) return FALSE;
  const uint64_t seconds = Ticks(*fileTime) / kTicksPerSecond;
  const int64_t days = static_cast<int64_t>(seconds / kSecondsPerDay);
  const int64_t secondOfDay = static_cast<int64_t>(seconds % kSecondsPerDay);
  int64_t year;
  unsigned month, day;
  CivilFromDays(days - kDaysFrom1601To1970, year, month, day);
  // The year field has seven bits, so 2107 (127 past 1980) is the last year it holds. Example: 2
  // March 1995 14:30:07 packs as date 15<<9 | 3<<5 | 2 and time 14<<11 | 30<<5 | 3.
  if (year < 1980 || year > 2107) return FALSE;
  *fatDate = static_cast<WORD>((year - 1980) << 9 | month << 5 | day);
  const int64_t hour = secondOfDay / 3600, minute = secondOfDay / 60 % 60, second = secondOfDay % 60;
  *fatTime = static_cast<WORD>(hour << 11 | minute << 5 | second / 2);
  return TRUE;
}
