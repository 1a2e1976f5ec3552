// The bridge between the OLE clipboard and the desktop's clipboard, the CLIPBOARD selection of
// an X11 display. Off until a program switches it on; the package never calls it.
//
// While it is on:
// - OleSetClipboard and OleFlushClipboard also make the process the owner of the selection,
//   and the process answers other programs' requests (TARGETS, TIMESTAMP, MULTIPLE and every
//   target of ole/desktop_formats.h) by rendering the data object's formats on request, in
//   INCR steps when the data is large; OleSetClipboard(nil) gives the selection up when the
//   process holds it, and leaves another program's alone.
// - OleGetClipboard, while another program owns the selection, gives a data object over that
//   program's targets mapped back to clipboard formats; its GetData converts the selection
//   (with a time limit, and INCR transfers).
// - The display connection is served by the message loop (AddLoopDescriptor): a program keeps
//   answering while its windows are idle in TApplication::HandleMessage.
//
// Main thread only. Requests of other programs are answered from inside the message loop and
// from inside the bridge's own waits, so a data object's GetData may be called re-entrantly
// from any clipboard call.
#pragma once

#include <string>
#include <vector>

#include "rtl/types.h"

// Connects to Display (nil or empty: $DISPLAY) and switches the bridge on; what the process
// has on the clipboard already is offered to the desktop at once. False with Error set when
// there is no display or it cannot be used.
bool ConnectDesktopClipboard(const char* display, std::string* error);
// Switches the bridge off and closes the connection; the selection is given up.
void DisconnectDesktopClipboard();
bool DesktopClipboardConnected();
// How long a request to another program may take (and, in INCR transfers, each step of it),
// in milliseconds. 5000 by default.
void SetDesktopClipboardTimeout(DWORD ms);
// What went wrong in the last call that failed: a line for the user.
std::string DesktopClipboardError();
// The targets another program offers for the clipboard, in its order (empty when the process
// owns it or nobody does); false with DesktopClipboardError set when they cannot be had.
bool DesktopClipboardTargets(std::vector<std::string>& targets);
// True while the process owns the CLIPBOARD selection.
bool DesktopClipboardOwned();
