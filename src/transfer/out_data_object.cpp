#include "transfer/out_data_object.h"

#include <algorithm>
#include <new>

#include "transfer/controller.h"
#include "transfer/unit_state.h"
#include "vcl/forms.h"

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
    // Not reported: showing the error needs memory that the system has just refused, and
    // an exception thrown here would cross the OLE boundary. The caller gets E_OUTOFMEMORY.
    result = E_OUTOFMEMORY;
  } catch (...) {
    Application->HandleException(nullptr);
  }
  return result;
}

// ---- TkuvOutDataObject ----

TkuvOutDataObject::TkuvOutDataObject(TkuvController* Controller, TkuvKind Kind)
    : controller_(Controller), kind_(Kind) {
  kuvUnit().LiveDataObjects.push_back(this);
}

TkuvOutDataObject::~TkuvOutDataObject() {
  auto& live = kuvUnit().LiveDataObjects;
  std::erase(live, this);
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

HRESULT TkuvOutDataObject::SetData(const FORMATETC*, STGMEDIUM*, BOOL) { return E_NOTIMPL; }

HRESULT TkuvOutDataObject::EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  if (direction != DATADIR_GET) return E_NOTIMPL;
  if (!controller_) return E_UNEXPECTED;
  try {
    ComPtr<IEnumFORMATETC> result;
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

TkuvEnumFormatEtc::TkuvEnumFormatEtc(const TkuvFormatList& Formats) : TOleEnumerator(0, {E_POINTER, S_OK}) {
  formats_.reserve(static_cast<size_t>(Formats.Count()));
  for (int i = 0; i < Formats.Count(); ++i) formats_.push_back(Formats.GetFormat(i)->FormatEtc());
}

TkuvEnumFormatEtc::TkuvEnumFormatEtc(std::vector<FORMATETC> Formats, size_t Position)
    : TOleEnumerator(Position, {E_POINTER, S_OK}), formats_(std::move(Formats)) {}

TkuvEnumFormatEtc::~TkuvEnumFormatEtc() = default;

size_t TkuvEnumFormatEtc::ItemCount() const { return formats_.size(); }

void TkuvEnumFormatEtc::GetItem(size_t index, FORMATETC& element) const { element = formats_[index]; }

IEnumFORMATETC* TkuvEnumFormatEtc::CloneAt(size_t position) const {
  return new TkuvEnumFormatEtc(formats_, position);
}
