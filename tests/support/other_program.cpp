#include "support/other_program.h"

#include "ole/clipboard.h"
#include "ole/ole_errors.h"

ComPtr<TStandardDataObject> PlaceOtherProgramData(const std::vector<std::pair<FORMATETC, std::string>>& formats) {
  ComPtr<TStandardDataObject> d(new TStandardDataObject);
  for (const auto& [f, bytes] : formats) d->Add(f, bytes);
  OleSetClipboard(d.get());
  return d;
}

std::vector<TReceivedFormat> ReadAsConsumer(IDataObject* data) {
  std::vector<TReceivedFormat> out;
  if (!data) return out;
  ComPtr<IEnumFORMATETC> e;
  if (FAILED(data->EnumFormatEtc(DATADIR_GET, e.Put())) || !e) return out;
  FORMATETC f;
  ULONG fetched = 0;
  while (out.size() < 1000 && e->Next(1, &f, &fetched) == S_OK && fetched == 1) {
    TReceivedFormat r;
    r.format = f;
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

const std::string* FindReceived(const std::vector<TReceivedFormat>& received, CLIPFORMAT format) {
  for (const TReceivedFormat& r : received)
    if (r.format.cfFormat == format) return SUCCEEDED(r.result) ? &r.bytes : nullptr;
  return nullptr;
}
