// The hook through which the OLE clipboard is mirrored to another clipboard (the desktop's
// CLIPBOARD selection, ole/desktop_clipboard.h). While a mirror is set, what the process
// places on the clipboard is also offered through it, and when the process's own data is
// not on the clipboard, OleGetClipboard gives what the mirror says other programs offer.
#pragma once

#include "ole/ole_interfaces.h"

class TClipboardMirror {
 public:
  virtual ~TClipboardMirror() = default;
  // Handles what arrived from outside (another program taking the clipboard) before the
  // clipboard answers a question.
  virtual void Refresh() = 0;
  // The process placed Data on the clipboard (nil: emptied it).
  virtual void Placed(IDataObject* data) = 0;
  // What other programs offer: S_OK with nil when nobody offers anything.
  virtual HRESULT OtherProgramsData(IDataObject** data) = 0;
};

// Sets (or with nil removes) the mirror; the caller keeps it alive while it is set.
void SetClipboardMirror(TClipboardMirror* mirror);
// Another program took the clipboard (or put new data there): the process's data object, if
// it was there, is released, and the sequence number moves on.
void ClipboardTakenByOtherProgram();
