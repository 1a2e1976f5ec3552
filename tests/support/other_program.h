// Another program on the other side of the clipboard or of a drag: it places its own data,
// and it reads what it was given the way a consumer does (enumerate the formats, ask for each
// in its usual medium).
#pragma once

#include <string>
#include <vector>

#include "com/unknown.h"
#include "ole/data_object.h"
#include "ole/ole_interfaces.h"

// One format as a consumer received it.
struct TReceivedFormat {
  FORMATETC format;     // as enumerated
  DWORD medium = 0;     // the medium asked for and received
  HRESULT result = 0;   // of GetData
  std::string bytes;    // the data (a storage as its compound file image)
};

// Places another program's data object on the clipboard and returns it.
ComPtr<TStandardDataObject> PlaceOtherProgramData(const std::vector<std::pair<FORMATETC, std::string>>& formats);
// Everything Data offers, read as a consumer reads it: each enumerated format asked for in
// one medium, global memory first, then a stream, then a storage.
std::vector<TReceivedFormat> ReadAsConsumer(IDataObject* data);
// The same for the clipboard's data object (empty when the clipboard is empty).
std::vector<TReceivedFormat> ReadClipboardAsConsumer();
// The bytes received for Format (the first entry of it), or nullptr when absent or failed.
const std::string* FindReceived(const std::vector<TReceivedFormat>& received, CLIPFORMAT format);

// Another program's drop target, as a file manager or editor registers one: it chooses its
// effect from the keys (Control copies, Shift moves, both link, none gives DefaultEffect),
// never more than the source allows, and on Drop reads everything offered as a consumer.
// Every call is recorded with the process it ran in.
class TOtherProgramDropTarget : public TInterfaced<IDropTarget> {
 public:
  struct TCall {
    std::string name;  // "DragEnter", "DragOver", "DragLeave", "Drop"
    DWORD keyState = 0;
    POINTL pt{0, 0};
    DWORD effect = 0;  // the effect answered
    DWORD process = 0;
  };

  explicit TOtherProgramDropTarget(DWORD defaultEffect = DROPEFFECT_COPY) : defaultEffect_(defaultEffect) {}

  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;
  HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) override;
  HRESULT DragLeave() override;
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) override;

  // The calls in order, and their names joined by spaces with repeats of DragOver folded
  // ("DragEnter DragOver DragLeave").
  const std::vector<TCall>& Calls() const { return calls_; }
  std::string Sequence() const;
  // What the drop delivered (empty without a drop).
  const std::vector<TReceivedFormat>& Received() const { return received_; }

  DWORD defaultEffect_;

 private:
  DWORD Choose(DWORD keyState, DWORD allowed) const;
  std::vector<TCall> calls_;
  std::vector<TReceivedFormat> received_;
};

// Another program's drag source, as a well-behaved program implements one: Escape cancels,
// releasing the left button drops, the system shows its own cursors. It counts the
// questions it was asked and records the effects it was shown.
class TOtherProgramDropSource : public TInterfaced<IDropSource> {
 public:
  HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) override;
  HRESULT GiveFeedback(DWORD effect) override;

  int queries = 0;
  std::vector<DWORD> feedback;
};

// A top-level window of Process at the screen rectangle, with Target registered for it (when
// given). The window class is registered for the process on first use.
HWND CreateOtherProgramWindow(DWORD process, RECT bounds, IDropTarget* target);
