/*
 * Implements the outgoing data object and its format enumerator. Each IDataObject request checks
 * its pointers and the controller link, then forwards to the matching DataObject_ method of the
 * controller together with the object's kind. kuvHandleOleException turns exceptions raised there
 * into HRESULTs. Construction and destruction keep the unit's LiveDataObjects list and
 * ClipboardDataObject pointer in step with the objects alive. The enumerator copies the FORMATETCs
 * and walks them with a position index.
 */
#include "transfer/out_data_object.h"

#include <algorithm>
#include <new>

#include "transfer/controller.h"
#include "transfer/unit_state.h"
#include "vcl/forms.h"

// Must be called from inside a catch handler, because the bare throw rethrows the exception being
// handled and each catch clause then picks the HRESULT. An EOleSysError's code is kept only when
// it is a failure code, so a success code is never returned for a failed call. std::bad_alloc and
// unknown exceptions are not passed to the application's handler.
HRESULT kuvHandleOleException(HRESULT Fallback) {
  HRESULT result = Fallback;
  try {
    throw;
  } catch (const EOleSysError& e) {
    result = FAILED(e.ErrorCode()) ? e.ErrorCode() : Fallback;
    Application->HandleException(nullptr);
  } catch (const EOutOfMemory&) {
    result = E_OUTOFMEMORY;
    Application->HandleException(nullptr);
  } catch (const std::bad_alloc&) {
    result = E_OUTOFMEMORY;
  } catch (const Exception&) {
    Application->HandleException(nullptr);
  } catch (...) {
  }
  return result;
}

// ---- TkuvOutDataObject ----

TkuvOutDataObject::TkuvOutDataObject(TkuvController* Controller, TkuvKind Kind)
    : controller_(Controller), kind_(Kind) {
  // The destructor removes the object from this list again.
  kuvUnit().LiveDataObjects.push_back(this);
}

TkuvOutDataObject::~TkuvOutDataObject() {
  auto& live = kuvUnit().LiveDataObjects;
  // std::erase removes every occurrence of this pointer, not just the first.
  std::erase(live, this);
  // Clearing the pointer keeps the unit from naming a freed object as the clipboard's data object.
  if (kuvUnit().ClipboardDataObject == this) kuvUnit().ClipboardDataObject = nullptr;
  // The snapshot goes together with the clipboard's data object.
  if (kind_ == kCopy && controller_) controller_->ReleaseSnapshot();
}

HRESULT TkuvOutDataObject::GetData(const FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_POINTER;
  if (!controller_) return E_UNEXPECTED;
  try {
    return controller_->DataObject_GetData(*format, *medium, kind_);
  } catch (...) {
    return kuvHandleOleException(E_UNEXPECTED);
  }
}

HRESULT TkuvOutDataObject::GetDataHere(const FORMATETC* format, STGMEDIUM* medium) {
  if (!format || !medium) return E_POINTER;
  if (!controller_) return E_UNEXPECTED;
  try {
    return controller_->DataObject_GetDataHere(*format, *medium, kind_);
  } catch (...) {
    return kuvHandleOleException(E_UNEXPECTED);
  }
}

HRESULT TkuvOutDataObject::QueryGetData(const FORMATETC* format) {
  if (!format) return E_POINTER;
  if (!controller_) return E_UNEXPECTED;
  try {
    return controller_->DataObject_QueryGetData(*format, kind_);
  } catch (...) {
    return kuvHandleOleException(E_UNEXPECTED);
  }
}

HRESULT TkuvOutDataObject::GetCanonicalFormatEtc(const FORMATETC* format, FORMATETC* formatOut) {
  if (!format || !formatOut) return E_POINTER;
  if (!controller_) return E_UNEXPECTED;
  try {
    return controller_->DataObject_GetCanonicalFormatEtc(*format, *formatOut, kind_);
  } catch (...) {
    return kuvHandleOleException(E_UNEXPECTED);
  }
}

// Always refuses: the object only serves data and never accepts it.
HRESULT TkuvOutDataObject::SetData(const FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT TkuvOutDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  // The out pointer is cleared before any early return, so a refused call leaves it null. Only
  // DATADIR_GET is served.
  if (direction != DATADIR_GET) return E_NOTIMPL;
  if (!controller_) return E_UNEXPECTED;
  try {
    ComPtr<IEnumFORMATETC> result;
    // The controller fills result, and Detach hands whatever it holds, possibly null, to the
    // caller together with hr, even when hr is a failure.
    HRESULT hr = controller_->DataObject_EnumFormatEtc(result, kind_);
    *enumerator = result.Detach();
    return hr;
  } catch (...) {
    return kuvHandleOleException(E_UNEXPECTED);
  }
}

HRESULT TkuvOutDataObject::DAdvise(const FORMATETC*, DWORD, IAdviseSink*, DWORD*) {
  return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT TkuvOutDataObject::DUnadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }

HRESULT TkuvOutDataObject::EnumDAdvise(IEnumSTATDATA** enumerator) {
  if (enumerator) *enumerator = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

// ---- TkuvEnumFormatEtc ----

TkuvEnumFormatEtc::TkuvEnumFormatEtc(const TkuvFormatList& Formats) {
  formats_.reserve(static_cast<size_t>(Formats.Count()));
  for (int i = 0; i < Formats.Count(); ++i) formats_.push_back(Formats.GetFormat(i)->FormatEtc());
}

TkuvEnumFormatEtc::~TkuvEnumFormatEtc() = default;

HRESULT TkuvEnumFormatEtc::Next(ULONG celt, FORMATETC* rgelt, ULONG* fetched) {
  ULONG copied = 0;
  // With a null rgelt nothing is copied, so fetched gets 0 and the call answers S_FALSE unless
  // celt is 0.
  if (rgelt) {
    while (copied < celt && position_ < formats_.size()) {
      rgelt[copied] = formats_[position_];
      ++copied;
      ++position_;
    }
  }
  if (fetched) *fetched = copied;
  // Example: with three formats left, a celt of 5 copies three and answers S_FALSE. A celt of 0
  // always answers S_OK.
  return copied == celt ? S_OK : S_FALSE;
}

HRESULT TkuvEnumFormatEtc::Skip(ULONG celt) {
  // position_ never exceeds formats_.size(), so the subtraction cannot wrap. Skipping past the end
  // parks the position at the end and answers S_FALSE; for example, 2 formats left and a celt of
  // 3.
  size_t remaining = formats_.size() - position_;
  if (remaining < celt) {
    position_ = formats_.size();
    return S_FALSE;
  }
  position_ += celt;
  return S_OK;
}

HRESULT TkuvEnumFormatEtc::Reset() {
  position_ = 0;
  return S_OK;
}

HRESULT TkuvEnumFormatEtc::Clone(IEnumFORMATETC** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  // The clone gets its own copy of the list and the current position, so it advances independently
  // of this enumerator.
  ComPtr<IEnumFORMATETC> clone(new TkuvEnumFormatEtc(formats_, position_));
  *enumerator = clone.Detach();
  return S_OK;
}
