/*
 * Plays the other program's side of clipboard and drag-and-drop exchanges. PlaceOtherProgramData
 * fills a data object and puts it on the clipboard. ReadAsConsumer enumerates a data object and
 * fetches every offered format, and FindReceived looks one format up in what it collected. The
 * drop target answers each drag call from the key state, records it, and reads the data on an
 * accepted drop. The drop source answers the drag loop. CreateOtherProgramWindow gives a target a
 * window in a chosen process.
 */
#include "support/other_program.h"

#include "ole/clipboard.h"
#include "ole/drag_drop.h"
#include "ole/ole_errors.h"
#include "win/input.h"
#include "win/process.h"
#include "win/winuser.h"

ComPtr<TStandardDataObject> PlaceOtherProgramData(const std::vector<std::pair<FORMATETC, std::string>>& formats) {
  ComPtr<TStandardDataObject> d(new TStandardDataObject);
  for (const auto& [f, bytes] : formats) d->Add(f, bytes);
  // The returned pointer keeps the test's own reference, so the test can inspect the object
  // afterwards.
  OleSetClipboard(d.get());
  return d;
}

std::vector<TReceivedFormat> ReadAsConsumer(IDataObject* data) {
  std::vector<TReceivedFormat> out;
  if (!data) return out;
  ComPtr<IEnumFORMATETC> e;
  // A failed or null enumerator gives an empty result, not an error.
  if (FAILED(data->EnumFormatEtc(DATADIR_GET, e.Put())) || !e) return out;
  FORMATETC f;
  ULONG fetched = 0;
  // The cap of 1000 stops an enumerator that never reports its end. Requiring fetched == 1 ends
  // the loop on an S_OK that delivered nothing.
  while (out.size() < 1000 && e->Next(1, &f, &fetched) == S_OK && fetched == 1) {
    TReceivedFormat r;
    r.format = f;
    // The first medium the format offers, in this order, is the one asked for. A mask of
    // ISTREAM|HGLOBAL is asked as HGLOBAL. With no match the medium stays 0, and the format is
    // recorded as DV_E_TYMED without calling GetData.
    for (DWORD medium : {TYMED_HGLOBAL, TYMED_ISTREAM, TYMED_ISTORAGE})
      if (f.tymed & medium) {
        r.medium = medium;
        break;
      }
    FORMATETC asked = f;
    asked.tymed = r.medium;
    STGMEDIUM m;
    r.result = r.medium ? data->GetData(&asked, &m) : DV_E_TYMED;
    if (SUCCEEDED(r.result)) {
      // The medium actually returned replaces the one asked for. ReadMediumBytes' result then
      // replaces GetData's, so a medium that cannot be read still shows as failed.
      r.medium = m.tymed;
      r.result = ReadMediumBytes(m, r.bytes);
    }
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<TReceivedFormat> ReadClipboardAsConsumer() {
  ComPtr<IDataObject> d;
  OleGetClipboard(d.Put());
  return ReadAsConsumer(d.get());
}

// Only the first entry for the format counts. If it failed, the answer is nullptr even when a
// later entry succeeded.
const std::string* FindReceived(const std::vector<TReceivedFormat>& received, CLIPFORMAT format) {
  for (const TReceivedFormat& r : received)
    if (r.format.cfFormat == format) return SUCCEEDED(r.result) ? &r.bytes : nullptr;
  return nullptr;
}

DWORD TOtherProgramDropTarget::Choose(DWORD keyState, DWORD allowed) const {
  bool control = keyState & MK_CONTROL, shift = keyState & MK_SHIFT;
  // Control+Shift links, Control copies, Shift moves, and no key gives defaultEffect_. Masking
  // with allowed gives DROPEFFECT_NONE when the source does not permit the choice: Shift with only
  // COPY allowed gives 0.
  DWORD wanted = control && shift ? DROPEFFECT_LINK : control ? DROPEFFECT_COPY : shift ? DROPEFFECT_MOVE : defaultEffect_;
  return wanted & allowed;
}

HRESULT TOtherProgramDropTarget::DragEnter(IDataObject*, DWORD keyState, POINTL pt, DWORD* effect) {
  *effect = Choose(keyState, *effect);
  // On entry *effect holds the source's allowed effects. It is overwritten with the answer before
  // the call is recorded.
  calls_.push_back({"DragEnter", keyState, pt, *effect, GetCurrentProcessId()});
  return S_OK;
}

HRESULT TOtherProgramDropTarget::DragOver(DWORD keyState, POINTL pt, DWORD* effect) {
  *effect = Choose(keyState, *effect);
  calls_.push_back({"DragOver", keyState, pt, *effect, GetCurrentProcessId()});
  return S_OK;
}

HRESULT TOtherProgramDropTarget::DragLeave() {
  calls_.push_back({"DragLeave", 0, {0, 0}, 0, GetCurrentProcessId()});
  return S_OK;
}

HRESULT TOtherProgramDropTarget::Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) {
  *effect = Choose(keyState, *effect);
  calls_.push_back({"Drop", keyState, pt, *effect, GetCurrentProcessId()});
  // Data is read only for an effect other than none. A refused drop leaves received_ unchanged,
  // empty or from an earlier drop.
  if (*effect) received_ = ReadAsConsumer(data);
  return S_OK;
}

std::string TOtherProgramDropTarget::Sequence() const {
  std::string s;
  for (size_t i = 0; i < calls_.size(); ++i) {
    // Only a DragOver directly after another DragOver is dropped, so "DragEnter DragOver DragOver
    // Drop" becomes "DragEnter DragOver Drop".
    if (calls_[i].name == "DragOver" && i > 0 && calls_[i - 1].name == "DragOver") continue;
    if (!s.empty()) s += ' ';
    s += calls_[i].name;
  }
  return s;
}

HRESULT TOtherProgramDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState) {
  ++queries;
  if (escapePressed) return DRAGDROP_S_CANCEL;
  // Escape wins over the button. While the left button is held the drag goes on.
  return keyState & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
}

HRESULT TOtherProgramDropSource::GiveFeedback(DWORD effect) {
  feedback.push_back(effect);
  return DRAGDROP_S_USEDEFAULTCURSORS;
}

namespace {
LRESULT OtherProgramWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }
}  // namespace

HWND CreateOtherProgramWindow(DWORD process, RECT bounds, IDropTarget* target) {
  TProcessScope scope(process);
  HINSTANCE instance = ProcessMainModule(process);
  WNDCLASS existing;
  // The class is looked up in the process's main module, so each process registers it once, on its
  // first window.
  if (!GetClassInfo(instance, "OtherProgramWindow", &existing)) {
    WNDCLASS wc;
    wc.lpfnWndProc = OtherProgramWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = "OtherProgramWindow";
    RegisterClass(&wc);
  }
  HWND w = CreateWindowEx(0, "OtherProgramWindow", "", WS_VISIBLE | WS_POPUP, bounds.left, bounds.top,
                          bounds.right - bounds.left, bounds.bottom - bounds.top, nullptr, nullptr, instance, nullptr);
  // The target is registered only when the window was created and a target was given.
  if (w && target) RegisterDragDrop(w, target);
  return w;
}
