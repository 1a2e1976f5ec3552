/*
 * Checks FILETIME conversions: to DOS date and time stamps across their 1980 to 2107 range, to
 * local time under an offset in minutes, and FileDateToDateTime's unpacking of a packed stamp.
 * Ticks and TicksOf split and join the 64-bit count of 100-nanosecond units across the structure's
 * two DWORDs. OffsetGuard puts back whatever offset was in force, so a test that changes it leaves
 * later tests unaffected.
 */
#include "win/file_time.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

namespace {

// The low 32 bits go to dwLowDateTime and the rest to dwHighDateTime; for example, 2^32 + 5 gives
// high 1 and low 5.
FILETIME Ticks(uint64_t t) {
  FILETIME f;
  f.dwLowDateTime = static_cast<DWORD>(t);
  f.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return f;
}

uint64_t TicksOf(const FILETIME& f) { return uint64_t{f.dwHighDateTime} << 32 | f.dwLowDateTime; }

// Restores the stand-in's local time offset.
struct OffsetGuard {
  // Read when the guard is constructed, which is before the test changes the offset.
  LONG old = GetLocalTimeOffset();
  ~OffsetGuard() { SetLocalTimeOffset(old); }
};

constexpr uint64_t k1980 = 119600064000000000;             // 1980-01-01 00:00:00
constexpr uint64_t k2107End = 159992927990000000;          // 2107-12-31 23:59:59
constexpr uint64_t kMarch2024 = 133537700970000000;        // 2024-03-01 12:34:57
constexpr uint64_t kLeapDayLate = 133537230000000000;      // 2024-02-29 23:30:00
// 60 seconds of 10,000,000 units each.
constexpr uint64_t kTicksPerMinute = 600000000;

TEST(FileTime, DosStampsAcrossTheirRange) {
  struct Case {
    const char* name;
    uint64_t ticks;
    bool ok;
    WORD date, time;
  } cases[] = {
      {"first day", k1980, true, 0x0021, 0x0000},
      {"last second, odd second dropped", k2107End, true, static_cast<WORD>(127 << 9 | 12 << 5 | 31),
       static_cast<WORD>(23 << 11 | 59 << 5 | 29)},
      {"odd second dropped", kMarch2024, true, static_cast<WORD>(44 << 9 | 3 << 5 | 1),
       static_cast<WORD>(12 << 11 | 34 << 5 | 28)},
      {"a second before 1980", k1980 - 10000000, false, 0, 0},
      {"after 2107", k2107End + 10000000, false, 0, 0},
      {"zero", 0, false, 0, 0},
      {"largest count", UINT64_MAX, false, 0, 0},
  };
  for (const Case& c : cases) {
    FILETIME f = Ticks(c.ticks);
    // Sentinel values check that a failed conversion leaves both outputs untouched.
    WORD date = 0xAAAA, time = 0xAAAA;
    EXPECT_EQ(FileTimeToDosDateTime(&f, &date, &time), c.ok ? TRUE : FALSE) << c.name;
    EXPECT_EQ(date, c.ok ? c.date : 0xAAAA) << c.name;
    EXPECT_EQ(time, c.ok ? c.time : 0xAAAA) << c.name;
  }
}

TEST(FileTime, LocalTimeFollowsTheSetOffset) {
  OffsetGuard guard;
  FILETIME utc = Ticks(kLeapDayLate), local;
  EXPECT_EQ(GetLocalTimeOffset(), 0);
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  EXPECT_EQ(TicksOf(local), kLeapDayLate);
  // An hour east of Greenwich the leap day's late evening is already 1 March.
  SetLocalTimeOffset(60);
  ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
  // A positive offset is added: 60 minutes becomes 60 * kTicksPerMinute.
  EXPECT_EQ(TicksOf(local), kLeapDayLate + 60 * kTicksPerMinute);
  WORD date, time;
  ASSERT_TRUE(FileTimeToDosDateTime(&local, &date, &time));
  // 23:30 on 29 February plus one hour is 2024-03-01 00:30:00, which is year 44, month 3, day 1
  // and minute 30.
  EXPECT_EQ(date, 44 << 9 | 3 << 5 | 1);
  EXPECT_EQ(time, 0 << 11 | 30 << 5);
  // West of Greenwich a time near the start of the count has no local time.
  SetLocalTimeOffset(-300);
  FILETIME early = Ticks(kTicksPerMinute);
  // Five hours west of one minute past the start would fall below zero, so the conversion fails
  // instead of wrapping around.
  EXPECT_FALSE(FileTimeToLocalFileTime(&early, &local));
  FILETIME topBit = Ticks(uint64_t{1} << 63);
  EXPECT_FALSE(FileTimeToLocalFileTime(&topBit, &local));
}

TEST(FileTime, FileDateToDateTimeReadsThePackedStamp) {
  // The date sits in the high 16 bits and the time in the low 16. Stored seconds 28 double to the
  // 56 seconds expected.
  const Integer stamp = static_cast<Integer>(uint32_t{44 << 9 | 3 << 5 | 1} << 16 | (12 << 11 | 34 << 5 | 28));
  EXPECT_DOUBLE_EQ(FileDateToDateTime(stamp), EncodeDate(2024, 3, 1) + EncodeTime(12, 34, 56, 0));
  // Month 0 and hour 25 name nothing.
  EXPECT_THROW(FileDateToDateTime(static_cast<Integer>(uint32_t{44 << 9 | 0 << 5 | 1} << 16)), EConvertError);
  EXPECT_THROW(FileDateToDateTime(static_cast<Integer>(uint32_t{44 << 9 | 1 << 5 | 1} << 16 | 25 << 11)),
               EConvertError);
}

}  // namespace
