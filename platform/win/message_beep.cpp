/*
 * Sounds every beep, whatever its type, as the terminal bell.
 */
#include "win/message_beep.h"

#include <unistd.h>

BOOL MessageBeep(UINT) {
  const char bell = '\a';
  return ::write(STDERR_FILENO, &bell, 1) == 1 ? 1 : 0;
}
