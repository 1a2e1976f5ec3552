// Every benchmark program converts 8-bit text in code page 1252, whatever locale it runs
// under, so that figures from different machines and shells compare.
#include "rtl/codepage.h"

namespace {

[[maybe_unused]] const bool kPinned = (SetACP(1252), true);

}  // namespace
