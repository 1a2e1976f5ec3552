/*
 * Adds the text formats that a clipboard offer lacks. SynthesisedTextFormats works out which of
 * CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT and CF_LOCALE are missing. WithSynthesisedText wraps the
 * source in a TSynthesisingDataObject, which answers those formats itself and forwards every other
 * call to the source. A synthesised request is checked first (content aspect, lindex -1, global
 * memory). Then the source's own text format is fetched, cut at its first null, converted between
 * wide and ANSI as needed, terminated again and handed back in global memory.
 */
#include "ole/clipboard_text.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "ole/data_object.h"
#include "ole/global_memory.h"
#include "ole/ole_errors.h"
#include "rtl/codepage.h"
#include "rtl/sysutils.h"

namespace {

bool IsTextFormat(CLIPFORMAT f) { return f == CF_TEXT || f == CF_OEMTEXT || f == CF_UNICODETEXT; }

bool Holds(const std::vector<CLIPFORMAT>& formats, CLIPFORMAT f) {
  return std::find(formats.begin(), formats.end(), f) != formats.end();
}

// Text formats are ended by their first null character; a block without one ends at its end.
WideString WideUpToNul(const std::string& bytes) {
  // The block holds bytes.size() / 2 code units; an odd trailing byte is dropped.
  WideString wide(bytes.size() / 2, u'\0');
  std::memcpy(wide.data(), bytes.data(), wide.size() * 2);
  // When there is no null, find gives npos and min keeps the whole length.
  wide.resize(std::min(wide.size(), wide.find(u'\0')));
  return wide;
}

// Same rule for single-byte text: cut at the first null, or keep everything when there is none.
String AnsiUpToNul(const std::string& bytes) { return bytes.substr(0, std::min(bytes.size(), bytes.find('\0'))); }

class TSynthesisingDataObject : public TInterfaced<IDataObject> {
 public:
  TSynthesisingDataObject(IDataObject* source, std::vector<CLIPFORMAT> extra, CLIPFORMAT from)
      : source_(source), extra_(std::move(extra)), from_(from) {}

  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
    // Formats not among the extras, including the source's own text format, go straight to the
    // source.
    if (!Synthesised(format)) return source_->GetData(format, medium);
    if (!medium) return E_INVALIDARG;
    std::string bytes;
    if (HRESULT hr = Render(*format, bytes); FAILED(hr)) return hr;
    // The rendered bytes go into a new block, and a nil pUnkForRelease leaves the receiver of the
    // medium to free it.
    HGLOBAL block = GlobalAllocCopy(bytes.data(), bytes.size());
    if (!block) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    medium->pUnkForRelease = nullptr;
    return S_OK;
  }

  HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) override {
    if (!Synthesised(format)) return source_->GetDataHere(format, medium);
    if (!medium) return E_INVALIDARG;
    // Only a global memory block supplied by the caller can be filled here.
    if (medium->tymed != TYMED_HGLOBAL) return DV_E_TYMED;
    std::string bytes;
    if (HRESULT hr = Render(*format, bytes); FAILED(hr)) return hr;
    return CopyBytesIntoGlobal(medium->hGlobal, bytes);
  }

  HRESULT QueryGetData(const FORMATETC* format) override {
    if (!Synthesised(format)) return source_->QueryGetData(format);
    // Synthesised formats are answered by Check alone, without asking the source whether its text
    // would render.
    return Check(*format);
  }

  HRESULT GetCanonicalFormatEtc(const FORMATETC* format, FORMATETC* canonical) override {
    return source_->GetCanonicalFormatEtc(format, canonical);
  }
  HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) override {
    return source_->SetData(format, medium, release);
  }

  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override {
    // Only the get direction gains the extras; the set direction belongs to the source alone.
    if (direction != DATADIR_GET) return source_->EnumFormatEtc(direction, enumerator);
    if (!enumerator) return E_INVALIDARG;
    *enumerator = nullptr;
    std::vector<FORMATETC> formats;
    ComPtr<IEnumFORMATETC> own;
    // A failing source enumerator fails the whole call, while a success with a nil enumerator
    // yields just the extras.
    if (HRESULT hr = source_->EnumFormatEtc(DATADIR_GET, own.Put()); FAILED(hr)) return hr;
    if (own) {
      FORMATETC f;
      ULONG fetched = 0;
      // A bound on the count guards against an enumerator that never ends.
      while (formats.size() < 4096 && own->Next(1, &f, &fetched) == S_OK && fetched == 1) formats.push_back(f);
    }
    // Extras are appended after the source's own formats, so the source's formats come first in
    // the list.
    for (CLIPFORMAT f : extra_) formats.push_back(MakeFormatEtc(f));
    return CreateFormatEnumerator(static_cast<ULONG>(formats.size()), formats.data(), enumerator);
  }

  HRESULT DAdvise(const FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) override {
    return source_->DAdvise(format, flags, sink, connection);
  }
  HRESULT DUnadvise(DWORD connection) override { return source_->DUnadvise(connection); }
  HRESULT EnumDAdvise(IEnumSTATDATA** enumerator) override { return source_->EnumDAdvise(enumerator); }

 private:
  // Decides by the format identifier alone; aspect, lindex and medium are judged later by Check.
  bool Synthesised(const FORMATETC* format) const { return format && Holds(extra_, format->cfFormat); }

  static HRESULT Check(const FORMATETC& format) {
    if (format.dwAspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (format.lindex != -1) return DV_E_LINDEX;
    if (!(format.tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
    return S_OK;
  }

  // The bytes of the synthesised format asked for, made from the source's text.
  HRESULT Render(const FORMATETC& format, std::string& out) {
    if (HRESULT hr = Check(format); FAILED(hr)) return hr;
    // CF_LOCALE is not converted from text. It is the LCID of the formatting settings, copied as
    // its in-memory bytes.
    if (format.cfFormat == CF_LOCALE) {
      const LCID locale = FormatSettings().Locale;
      out.assign(reinterpret_cast<const char*>(&locale), sizeof locale);
      return S_OK;
    }
    // Every other extra is made from from_, the source's own text format; if the source fails to
    // give it, the render fails.
    FORMATETC asked = MakeFormatEtc(from_);
    STGMEDIUM medium;
    if (HRESULT hr = source_->GetData(&asked, &medium); FAILED(hr)) return hr;
    std::string bytes;
    if (HRESULT hr = ReadMediumBytes(medium, bytes); FAILED(hr)) return hr;
    // Unicode output is always made from single-byte text. When CF_UNICODETEXT is an extra, from_
    // comes from the formats not among the extras, so it is CF_TEXT or CF_OEMTEXT.
    if (format.cfFormat == CF_UNICODETEXT) {
      WideString wide = AnsiToWide(AnsiUpToNul(bytes));
      wide += u'\0';
      out.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
    } else {
      // ANSI and OEM output come from wide text run through WideToAnsi, or else from the
      // single-byte text as it is; either way one null is appended.
      out = from_ == CF_UNICODETEXT ? WideToAnsi(WideUpToNul(bytes)) : AnsiUpToNul(bytes);
      out += '\0';
    }
    return S_OK;
  }

  ComPtr<IDataObject> source_;
  std::vector<CLIPFORMAT> extra_;
  CLIPFORMAT from_;
};

}  // namespace

std::vector<CLIPFORMAT> SynthesisedTextFormats(const std::vector<CLIPFORMAT>& offered) {
  std::vector<CLIPFORMAT> extra;
  // An offer with no text format gains nothing. For example, an offer of CF_UNICODETEXT alone
  // gains CF_TEXT, CF_OEMTEXT and CF_LOCALE.
  if (!std::any_of(offered.begin(), offered.end(), IsTextFormat)) return extra;
  for (CLIPFORMAT f : {CF_TEXT, CF_OEMTEXT, CF_UNICODETEXT, CF_LOCALE})
    if (!Holds(offered, f)) extra.push_back(f);
  return extra;
}

ComPtr<IDataObject> WithSynthesisedText(IDataObject* source, std::vector<CLIPFORMAT> extra) {
  // With nothing to add, the source itself is returned under a new reference, and nil stays nil.
  if (!source || extra.empty()) return ComPtr<IDataObject>(source);
  // Made from the text the source offers (the formats not among the extras): Unicode text
  // when it has it, as the system prefers it.
  CLIPFORMAT from = 0;
  // The loop keeps the last text format that the source offers, so Unicode is preferred over ANSI,
  // and ANSI over OEM. For example, with CF_TEXT and CF_UNICODETEXT offered, from is
  // CF_UNICODETEXT.
  for (CLIPFORMAT f : {CF_OEMTEXT, CF_TEXT, CF_UNICODETEXT})
    if (!Holds(extra, f)) from = f;
  // from stays 0 only when the extras name all three text formats, which means the source offers
  // no text to convert.
  if (!from) return ComPtr<IDataObject>(source);
  return ComPtr<IDataObject>(new TSynthesisingDataObject(source, std::move(extra), from));
}
