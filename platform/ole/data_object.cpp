/*
 * Implements a data object that answers requests from a list of offered formats, plus helpers that
 * move bytes into and out of storage media. Find picks the offered entry that matches a request.
 * Bytes then takes its data from the stored string or from its producer. GetData and GetDataHere
 * render that data as a global block, a stream, or a storage opened on a compound file image.
 * SetData keeps HGLOBAL data in a separate list. ReadMediumBytes turns any received medium back
 * into bytes and always releases it.
 */
#include "ole/data_object.h"

#include <algorithm>
#include <cstring>

#include "ole/enumerator.h"
#include "ole/hglobal_stream.h"
#include "ole/ole_errors.h"
#include "ole/storage.h"

FORMATETC MakeFormatEtc(CLIPFORMAT format, DWORD tymed, LONG lindex, DWORD aspect) {
  FORMATETC f;
  f.cfFormat = format;
  f.dwAspect = aspect;
  f.lindex = lindex;
  f.tymed = tymed;
  return f;
}

namespace {

// The media this data object can hand out.
constexpr DWORD kSupportedMedia = TYMED_HGLOBAL | TYMED_ISTREAM | TYMED_ISTORAGE;

// The root storage of the compound file image in Bytes, opened read-only on a copy.
HRESULT OpenImage(const std::string& bytes, ComPtr<IStorage>& storage) {
  HGLOBAL mem = GlobalAllocCopy(bytes.data(), bytes.size());
  if (!mem) return E_OUTOFMEMORY;
  ComPtr<ILockBytes> lb;
  // With the second argument 1, the lock bytes free Mem when they are released, so Mem is freed
  // here only when their creation fails.
  HRESULT hr = CreateILockBytesOnHGlobal(mem, 1, lb.Put());
  if (FAILED(hr)) {
    GlobalFree(mem);
    return hr;
  }
  return StgOpenStorageOnILockBytes(lb.get(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                    storage.Put());
}

// An enumerator over its own copy of a list of FORMATETCs. Owned by its references.
class TFormatEnumerator : public TOleEnumerator<IEnumFORMATETC, FORMATETC> {
 public:
  // Position is where Next resumes, so a clone made by CloneAt continues from the same place with
  // its own copy of the list.
  TFormatEnumerator(std::vector<FORMATETC> formats, size_t position)
      : TOleEnumerator(position), formats_(std::move(formats)) {}

 private:
  size_t ItemCount() const override { return formats_.size(); }
  void GetItem(size_t index, FORMATETC& element) const override { element = formats_[index]; }
  IEnumFORMATETC* CloneAt(size_t position) const override { return new TFormatEnumerator(formats_, position); }

  std::vector<FORMATETC> formats_;
};

}  // namespace

HRESULT CreateFormatEnumerator(ULONG count, const FORMATETC* formats, IEnumFORMATETC** result) {
  if (!result) return E_INVALIDARG;
  *result = nullptr;
  // A count of zero with null Formats is accepted and gives an empty enumerator.
  if (count && !formats) return E_INVALIDARG;
  auto* e = new TFormatEnumerator(std::vector<FORMATETC>(formats, formats + count), 0);
  // The caller receives the one reference and owns it.
  e->AddRef();
  *result = e;
  return S_OK;
}

void TStandardDataObject::Add(CLIPFORMAT format, std::string bytes, DWORD tymed, LONG lindex) {
  Add(MakeFormatEtc(format, tymed, lindex), std::move(bytes));
}

void TStandardDataObject::Add(const FORMATETC& format, std::string bytes) {
  TOfferedFormat f;
  f.format = format;
  // Target devices are not kept, and Find never compares ptd, so offered formats match requests
  // for any device.
  f.format.ptd = nullptr;
  f.bytes = std::move(bytes);
  formats_.push_back(std::move(f));
}

void TStandardDataObject::AddProducer(const FORMATETC& format, TDataProducer producer) {
  TOfferedFormat f;
  f.format = format;
  f.format.ptd = nullptr;
  f.producer = std::move(producer);
  formats_.push_back(std::move(f));
}

HRESULT TStandardDataObject::Find(const FORMATETC* format, const TOfferedFormat** found) const {
  *found = nullptr;
  if (!format) return E_INVALIDARG;
  // The most specific complaint wins: a known format asked in the wrong way says which
  // field was wrong, as the system's data objects do.
  HRESULT why = DV_E_FORMATETC;
  // The first entry that passes all four checks is returned, so an earlier Add wins over a later
  // duplicate; a failure reports the reason of the last same-format entry rejected. Example:
  // offered CF_TEXT in TYMED_HGLOBAL, asked in TYMED_ISTREAM gives DV_E_TYMED.
  for (const TOfferedFormat& f : formats_) {
    if (f.format.cfFormat != format->cfFormat) continue;
    if (f.format.dwAspect != format->dwAspect) {
      why = DV_E_DVASPECT;
      continue;
    }
    if (f.format.lindex != format->lindex) {
      why = DV_E_LINDEX;
      continue;
    }
    // The offered, asked and supported media must share at least one bit.
    if (!(f.format.tymed & format->tymed & kSupportedMedia)) {
      why = DV_E_TYMED;
      continue;
    }
    *found = &f;
    return S_OK;
  }
  return why;
}

HRESULT TStandardDataObject::Bytes(const TOfferedFormat& offered, const FORMATETC& asked,
                                   std::string& out) {
  // Without a producer the stored bytes are copied; a producer starts from an empty Out.
  if (!offered.producer) {
    out = offered.bytes;
    return S_OK;
  }
  out.clear();
  return offered.producer(asked, out);
}

HRESULT TStandardDataObject::GetData(const FORMATETC* format, STGMEDIUM* medium) {
  if (!medium) return E_INVALIDARG;
  *medium = STGMEDIUM{};
  // The request is recorded before matching, so requests that fail appear in Requests too.
  if (format) requests_.push_back(*format);
  const TOfferedFormat* offered = nullptr;
  HRESULT hr = Find(format, &offered);
  if (FAILED(hr)) return hr;
  // Copies to keep when the producer changes the list under us.
  TOfferedFormat f = *offered;
  std::string bytes;
  hr = Bytes(f, *format, bytes);
  if (FAILED(hr)) return hr;
  // When several media are common, HGLOBAL is preferred, then ISTREAM, then ISTORAGE. Example:
  // offered HGLOBAL|ISTREAM and asked ISTREAM|HGLOBAL gives HGLOBAL.
  DWORD media = f.format.tymed & format->tymed;
  if (media & TYMED_HGLOBAL) {
    HGLOBAL h = GlobalAllocCopy(bytes.data(), bytes.size());
    if (!h) return E_OUTOFMEMORY;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = h;
    return S_OK;
  }
  if (media & TYMED_ISTREAM) {
    ComPtr<IStream> s = CreateStreamOnBytes(bytes.data(), bytes.size());
    if (!s) return E_OUTOFMEMORY;
    medium->tymed = TYMED_ISTREAM;
    medium->pstm = s.Detach();
    return S_OK;
  }
  if (media & TYMED_ISTORAGE) {
    ComPtr<IStorage> storage;
    // For a storage the bytes must be a compound file image; an error from opening it is returned
    // unchanged.
    hr = OpenImage(bytes, storage);
    if (FAILED(hr)) return hr;
    medium->tymed = TYMED_ISTORAGE;
    medium->pstg = storage.Detach();
    return S_OK;
  }
  return DV_E_TYMED;
}

HRESULT TStandardDataObject::GetDataHere(const FORMATETC* format, STGMEDIUM* medium) {
  if (!medium || !format) return E_INVALIDARG;
  requests_.push_back(*format);
  FORMATETC asked = *format;
  // The caller's medium decides which kind of rendering is wanted.
  asked.tymed = medium->tymed;
  const TOfferedFormat* offered = nullptr;
  HRESULT hr = Find(&asked, &offered);
  if (FAILED(hr)) return hr;
  TOfferedFormat f = *offered;
  std::string bytes;
  hr = Bytes(f, asked, bytes);
  if (FAILED(hr)) return hr;
  // The block must hold at least the data; any bytes past it are left as they were.
  if (medium->tymed == TYMED_HGLOBAL) return CopyBytesIntoGlobal(medium->hGlobal, bytes);
  if (medium->tymed == TYMED_ISTREAM) {
    if (!medium->pstm) return DV_E_STGMEDIUM;
    ULONG written = 0;
    hr = medium->pstm->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    // The bytes go at the stream's current position; a short write is reported as
    // STG_E_MEDIUMFULL.
    return FAILED(hr) ? hr : (written == bytes.size() ? S_OK : STG_E_MEDIUMFULL);
  }
  if (medium->tymed == TYMED_ISTORAGE) {
    if (!medium->pstg) return DV_E_STGMEDIUM;
    ComPtr<IStorage> storage;
    hr = OpenImage(bytes, storage);
    if (FAILED(hr)) return hr;
    // The image's contents are copied into the caller's storage rather than handed out.
    return storage->CopyTo(0, nullptr, nullptr, medium->pstg);
  }
  return DV_E_TYMED;
}

// Unlike GetData, this does not record the request.
HRESULT TStandardDataObject::QueryGetData(const FORMATETC* format) {
  const TOfferedFormat* offered = nullptr;
  return Find(format, &offered);
}

HRESULT TStandardDataObject::GetCanonicalFormatEtc(const FORMATETC* format,
                                                   FORMATETC* canonical) {
  if (!format || !canonical) return E_INVALIDARG;
  *canonical = *format;
  canonical->ptd = nullptr;
  return DATA_S_SAMEFORMATETC;
}

HRESULT TStandardDataObject::SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) {
  if (!format || !medium) return E_INVALIDARG;
  std::string bytes;
  // Only HGLOBAL is accepted; for any other medium the call fails and the medium is not released.
  if (medium->tymed == TYMED_HGLOBAL) {
    SIZE_T n = GlobalSize(medium->hGlobal);
    const void* p = GlobalLock(medium->hGlobal);
    if (!p) return DV_E_STGMEDIUM;
    bytes.assign(static_cast<const char*>(p), n);
    GlobalUnlock(medium->hGlobal);
  } else {
    return DV_E_TYMED;
  }
  TOfferedFormat f;
  f.format = *format;
  f.format.ptd = nullptr;
  f.bytes = std::move(bytes);
  // An entry with the same cfFormat and lindex is replaced, whatever its aspect; otherwise a new
  // entry is appended.
  auto same = std::find_if(stored_.begin(), stored_.end(), [&](const TOfferedFormat& s) {
    return s.format.cfFormat == format->cfFormat && s.format.lindex == format->lindex;
  });
  if (same != stored_.end())
    *same = std::move(f);
  else
    stored_.push_back(std::move(f));
  // The medium is released only on success and only when Release is set.
  if (release) ReleaseStgMedium(medium);
  return S_OK;
}

HRESULT TStandardDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
  if (!enumerator) return E_INVALIDARG;
  *enumerator = nullptr;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  std::vector<FORMATETC> list;
  // Only formats_ is listed; data stored through SetData is not enumerated.
  for (const TOfferedFormat& f : formats_) list.push_back(f.format);
  return CreateFormatEnumerator(static_cast<ULONG>(list.size()), list.data(), enumerator);
}

HRESULT TStandardDataObject::DAdvise(const FORMATETC*, DWORD, IAdviseSink*, DWORD* connection) {
  // The connection is zeroed so the caller never keeps a stale value.
  if (connection) *connection = 0;
  return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT TStandardDataObject::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT TStandardDataObject::EnumDAdvise(IEnumSTATDATA** enumerator) {
  if (enumerator) *enumerator = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT CopyBytesIntoGlobal(HGLOBAL block, const std::string& bytes) {
  if (GlobalSize(block) < bytes.size()) return STG_E_MEDIUMFULL;
  void* p = GlobalLock(block);
  if (!p) return DV_E_STGMEDIUM;
  std::memcpy(p, bytes.data(), bytes.size());
  GlobalUnlock(block);
  return S_OK;
}

HRESULT ReadMediumBytes(STGMEDIUM& medium, std::string& bytes) {
  bytes.clear();
  HRESULT hr = S_OK;
  if (medium.tymed == TYMED_HGLOBAL) {
    SIZE_T n = GlobalSize(medium.hGlobal);
    const void* p = GlobalLock(medium.hGlobal);
    if (p) {
      bytes.assign(static_cast<const char*>(p), n);
      GlobalUnlock(medium.hGlobal);
    } else {
      hr = DV_E_STGMEDIUM;
    }
  } else if (medium.tymed == TYMED_ISTREAM && medium.pstm) {
    // The stream is read from its start in 64 KiB chunks until a read yields no bytes or fails.
    hr = medium.pstm->Seek(0, STREAM_SEEK_SET, nullptr);
    char buf[65536];
    while (SUCCEEDED(hr)) {
      ULONG got = 0;
      hr = medium.pstm->Read(buf, sizeof buf, &got);
      if (FAILED(hr) || got == 0) break;
      bytes.append(buf, got);
    }
  } else if (medium.tymed == TYMED_ISTORAGE && medium.pstg) {
    // A storage reads as the image of a new compound file holding a copy of it.
    ComPtr<ILockBytes> lb;
    ComPtr<IStorage> copy;
    // A null block with the second argument 1 makes the lock bytes allocate and own a growing
    // block.
    hr = CreateILockBytesOnHGlobal(nullptr, 1, lb.Put());
    if (SUCCEEDED(hr))
      hr = StgCreateDocfileOnILockBytes(lb.get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                        copy.Put());
    if (SUCCEEDED(hr)) hr = medium.pstg->CopyTo(0, nullptr, nullptr, copy.get());
    // The commit writes the copy into the block, so the image is complete before it is read.
    if (SUCCEEDED(hr)) hr = copy->Commit(STGC_DEFAULT);
    HGLOBAL mem = nullptr;
    if (SUCCEEDED(hr)) hr = GetHGlobalFromILockBytes(lb.get(), &mem);
    if (SUCCEEDED(hr)) {
      SIZE_T n = GlobalSize(mem);
      const void* p = GlobalLock(mem);
      if (p) bytes.assign(static_cast<const char*>(p), n);
      GlobalUnlock(mem);
    }
  } else {
    hr = DV_E_TYMED;
  }
  // The medium is released on every path, including failure.
  ReleaseStgMedium(&medium);
  // Success codes such as S_FALSE from the final stream read become S_OK.
  return SUCCEEDED(hr) ? S_OK : hr;
}
