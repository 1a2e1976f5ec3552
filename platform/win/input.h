// Simulated mouse and keyboard, and the virtual clock.
//
// How input works
// ---------------
// A test scripts input: `SimMouseMove`, `SimButtonDown`/`SimButtonUp`, `SimWheel`,
// `SimKeyDown`/`SimKeyUp` (and the helpers `SimClick`, `SimKeyPress`, `SimDrag`) append events
// to one input queue; `SimWait(ms)` appends time passing. Nothing happens until a message
// loop runs: `PeekMessage` (win/winuser.h) takes input events from the queue after the posted
// messages, one per call, and turns each into the message the window system would send:
//   - mouse events go to the capture window (GetCapture) when there is one, otherwise to the
//     window under the cursor (WindowFromPoint), with client coordinates in LParam and the
//     MK_ flags of buttons, Shift and Control in WParam. Without capture, WM_SETCURSOR
//     (hit-test from WM_NCHITTEST, mouse message in the high word) is sent to that window
//     first. Over the bare desktop the event only moves the cursor;
//   - key events become WM_KEYDOWN/WM_KEYUP for the focus window (GetFocus), or the active
//     window when no window has the focus; without either they only change the key state;
//   - the wheel becomes WM_MOUSEWHEEL for the focus window (delta in the high word of WParam,
//     key flags in the low word, screen position in LParam);
//   - time passing moves the virtual clock forward, stopping at each due timer so that its
//     WM_TIMER (and whatever that posts) is delivered before time goes on.
// Taking an event updates the state that GetCursorPos, GetKeyState and GetAsyncKeyState
// report (the stand-in has no input that has happened but was not taken yet, so the two key
// state functions agree).
//
// `Application->ProcessMessages()` (vcl/forms.h) runs the loop until nothing is left: queued
// messages, all scripted input and waits, paint requests and due timers. A modal loop (the
// OLE drag loop, a dialog) instead calls PeekMessage itself and sees the same input in the
// same order; when PeekMessage finds nothing and `SimInputPending()` is false, the script is
// over and the loop must end (the real system would block here waiting for the user).
//
// Time passes only through `SimWait` or `AdvanceClock`; nothing sleeps.
#pragma once

#include "win/messages.h"
#include "win/winuser.h"
#include "win/wintypes.h"

// Mouse buttons of the simulated mouse.
enum class TSimButton { Left, Right, Middle };

// Appends an event to the input script.
void SimMouseMove(int screenX, int screenY);
void SimMouseMove(POINT screenPoint);
void SimButtonDown(TSimButton button = TSimButton::Left);
void SimButtonUp(TSimButton button = TSimButton::Left);
// Wheel rotation; positive away from the user, 120 per notch.
void SimWheel(int delta);
void SimKeyDown(Byte virtualKey);
void SimKeyUp(Byte virtualKey);
// Lets ms milliseconds of virtual time pass at this point of the script.
void SimWait(DWORD ms);

// Helpers: move, then press and release.
void SimClick(POINT screenPoint, TSimButton button = TSimButton::Left);
// Key down and up.
void SimKeyPress(Byte virtualKey);
// Press the left button at from, move to each point in turn, release at the last.
void SimDrag(POINT from, std::initializer_list<POINT> path);

// Whether scripted events (or waits) remain to be taken.
bool SimInputPending();
// Number of scripted events (and waits) not taken yet.
size_t SimInputCount();
// Forgets the script, releases every key and button (without messages) and puts the cursor
// at (0, 0).
void SimResetInput();

// The state as of the last event taken.
BOOL GetCursorPos(POINT* p);
// Puts the cursor somewhere at once, without messages (as an accessibility tool would).
BOOL SetCursorPos(int x, int y);
// High bit (negative result) while the key is down, low bit toggled on each press.
SHORT GetKeyState(int virtualKey);
// 0x8000 while the key is down.
SHORT GetAsyncKeyState(int virtualKey);
// The 256 key state bytes (0x80 down, 0x01 toggled).
BOOL GetKeyboardState(Byte* keyState);
// The MK_ flags of the current buttons and of Shift and Control, as mouse messages carry them.
WPARAM CurrentKeyFlags();

// The virtual clock, in milliseconds since the window system started (it starts at 10000).
DWORD GetTickCount();
// Moves the clock forward at once, without delivering anything; timers that become due fire
// (once each) at the next message loop. Prefer `SimWait` to have each tick delivered.
void AdvanceClock(DWORD ms);
