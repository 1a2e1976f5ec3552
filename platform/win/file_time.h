// File times: the system's conversions from UTC file times to local file times and to the
// packed date and time stamps of the DOS file system.
//
// The stand-in locale has a fixed offset of local time from UTC, in minutes (0 by default,
// settable like the ANSI code page); there is no daylight saving time.
#pragma once

#include "win/wintypes.h"

// Minutes that local time is ahead of UTC (negative west of Greenwich).
LONG GetLocalTimeOffset();
void SetLocalTimeOffset(LONG minutes);

// The local file time of a UTC file time. FALSE when the result would fall outside the range
// of file times (before 1601 or past the largest positive 64-bit count).
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime);

// The DOS date (bits 0-4 day, 5-8 month, 9-15 years since 1980) and time (bits 0-4 seconds
// / 2, 5-10 minutes, 11-15 hours) of a file time, which is taken as it stands (no time zone).
// Odd seconds and fractions are dropped. FALSE for times before 1 January 1980 or after 31
// December 2107, which the stamps cannot hold; the outputs are then left alone.
BOOL FileTimeToDosDateTime(const FILETIME* fileTime, WORD* fatDate, WORD* fatTime);
