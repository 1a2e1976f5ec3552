#include "ole/clipboard.h"

#include <algorithm>
#include <vector>

#include "ole/clipboard_mirror.h"
#include "ole/clipboard_text.h"
#include "ole/data_object.h"
#include "ole/hglobal_stream.h"
#include "ole/ole_errors.h"

namespace {

struct ClipboardState {
  ComPtr<IDataObject> data;
  // The formats announced when the data was placed, as the system lists them to programs.
  std::vector<CLIPFORMAT> formats;
  DWORD sequence = 0;
  int initCount = 0;
  TClipboardMirror* mirror = nullptr;
};

// Never destroyed: the clipboard outlives every object of the process, and the last data
// object must not be released while the process is being torn down.
ClipboardState& State() {
  static ClipboardState* state = new ClipboardState;
  return *state;
}

std::vector<FORMATETC> Enumerate(IDataObject* data) {
  std::vector<FORMATETC> out;
  ComPtr<IEnumFORMATETC> e;
  if (FAILED(data->EnumFormatEtc(DATADIR_GET, e.Put())) || !e) return out;
  FORMATETC f;
  ULONG fetched = 0;
  // A bound on the count guards against an enumerator that never ends.
  while (out.size() < 4096 && e->Next(1, &f, &fetched) == S_OK && fetched == 1) out.push_back(f);
  return out;
}

// The distinct formats of Data, in its order.
std::vector<CLIPFORMAT> FormatsOf(IDataObject* data) {
  std::vector<CLIPFORMAT> formats;
  for (const FORMATETC& f : Enumerate(data))
    if (std::find(formats.begin(), formats.end(), f.cfFormat) == formats.end()) formats.push_back(f.cfFormat);
  return formats;
}

TClipboardMirror* Mirror() {
  TClipboardMirror* m = State().mirror;
  if (m) m->Refresh();
  return m;
}

void Replace(ComPtr<IDataObject> data, std::vector<CLIPFORMAT> formats) {
  ClipboardState& st = State();
  // The old object is released last, so that its release sees the new state.
  ComPtr<IDataObject> old = std::move(st.data);
  st.data = std::move(data);
  st.formats = std::move(formats);
  ++st.sequence;
  old = nullptr;
}

}  // namespace

HRESULT OleSetClipboard(IDataObject* data) {
  TClipboardMirror* m = Mirror();
  Replace(data, data ? FormatsOf(data) : std::vector<CLIPFORMAT>());
  if (m) m->Placed(data);
  return S_OK;
}

HRESULT OleGetClipboard(IDataObject** data) {
  if (!data) return E_INVALIDARG;
  *data = nullptr;
  TClipboardMirror* m = Mirror();
  ComPtr<IDataObject> current;
  std::vector<CLIPFORMAT> extra;
  if (m && !State().data) {
    if (HRESULT hr = m->OtherProgramsData(current.Put()); FAILED(hr)) return hr;
    if (current) extra = SynthesisedTextFormats(FormatsOf(current.get()));
  } else {
    current = State().data;
    extra = SynthesisedTextFormats(State().formats);
  }
  // The text formats the clipboard makes from one another come with the data.
  if (current && !extra.empty()) current = WithSynthesisedText(current.get(), std::move(extra));
  *data = current.Detach();
  return S_OK;
}

HRESULT OleIsCurrentClipboard(IDataObject* data) {
  Mirror();
  return data && State().data.get() == data ? S_OK : S_FALSE;
}

HRESULT OleFlushClipboard() {
  TClipboardMirror* m = Mirror();
  ClipboardState& st = State();
  if (!st.data) return S_OK;
  ComPtr<IDataObject> source = st.data;
  ComPtr<TStandardDataObject> copy(new TStandardDataObject);
  std::vector<CLIPFORMAT> formats;
  for (const FORMATETC& f : Enumerate(source.get())) {
    // Each format is asked for once, in the media it is offered in; what fails to render is
    // left out, as the system leaves it out.
    FORMATETC asked = f;
    asked.ptd = nullptr;
    STGMEDIUM m;
    if (FAILED(source->GetData(&asked, &m))) continue;
    DWORD tymed = m.tymed;
    std::string bytes;
    if (FAILED(ReadMediumBytes(m, bytes))) continue;
    // Streams stay available as global memory too, as the flushed system clipboard offers them.
    FORMATETC kept = asked;
    kept.tymed = tymed == TYMED_ISTREAM ? (TYMED_ISTREAM | TYMED_HGLOBAL) : tymed;
    copy->Add(kept, std::move(bytes));
    if (std::find(formats.begin(), formats.end(), f.cfFormat) == formats.end()) formats.push_back(f.cfFormat);
  }
  Replace(copy.get(), std::move(formats));
  if (m) m->Placed(copy.get());
  return S_OK;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  TClipboardMirror* m = Mirror();
  std::vector<CLIPFORMAT> formats;
  if (m && !State().data) {
    ComPtr<IDataObject> other;
    if (FAILED(m->OtherProgramsData(other.Put())) || !other) return FALSE;
    formats = FormatsOf(other.get());
  } else {
    formats = State().formats;
  }
  auto holds = [format](const std::vector<CLIPFORMAT>& list) {
    return std::find(list.begin(), list.end(), format) != list.end();
  };
  return holds(formats) || holds(SynthesisedTextFormats(formats));
}

DWORD GetClipboardSequenceNumber() {
  Mirror();
  return State().sequence;
}

void SetClipboardMirror(TClipboardMirror* mirror) { State().mirror = mirror; }

void ClipboardTakenByOtherProgram() { Replace(nullptr, {}); }

HRESULT OleInitialize(void*) { return State().initCount++ == 0 ? S_OK : S_FALSE; }

void OleUninitialize() {
  if (State().initCount > 0) --State().initCount;
}
