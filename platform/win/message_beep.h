// The system's message beep. This platform has no sound scheme: every beep is the terminal
// bell, one BEL character written to the standard error stream.
#pragma once

#include "win/wintypes.h"

// uType names the sound (0 is the default beep); all sound the same here. Returns nonzero.
BOOL MessageBeep(UINT uType);
