// Scalar types of the platform's API beyond those of the runtime library (rtl/types.h),
// with the sizes they have there: LONG is 32 bits even though long is 64 bits on this host.
#pragma once

#include <cstdint>

#include "rtl/types.h"

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using LONG = std::int32_t;
