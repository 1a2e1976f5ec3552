// The package's outgoing OLE objects: the data object that stands for a controller's data on
// the clipboard (kCopy) or in a drag (kSource), and the format enumerator it hands out.
//
// Both are reference-counted and called by consumers (the clipboard, other programs, drop
// targets) on the main thread. The data object holds no data: every request goes to its
// controller with its kind, which answers from its out formats.
#pragma once

#include "com/unknown.h"
#include "ole/enumerator.h"
#include "ole/ole2.h"
#include "transfer/format.h"

class TkuvController;

// The controller is not reference-counted: it outlives every drag, and withdraws or flushes
// its clipboard object before it is destroyed.
class TkuvOutDataObject : public TInterfaced<IDataObject> {
 public:
  TkuvOutDataObject(TkuvController* Controller, TkuvKind Kind);
  ~TkuvOutDataObject() override;

  TkuvController* Controller() const { return controller_; }
  TkuvKind Kind() const { return kind_; }
  // Called when the controller is destroyed while a consumer still holds this object: every
  // later request fails with E_UNEXPECTED.
  void DetachController() { controller_ = nullptr; }

  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(const FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(const FORMATETC* format, FORMATETC* formatOut) override;
  HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;
  HRESULT DAdvise(const FORMATETC* format, DWORD advf, IAdviseSink* sink,
                  DWORD* connection) override;
  HRESULT DUnadvise(DWORD connection) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** enumerator) override;

 private:
  TkuvController* controller_;
  TkuvKind kind_;
};

// Enumerates the FORMATETCs of a copy of a format list, so that later changes of the
// controller's lists do not disturb a running enumeration (the formats themselves are shared).
// Fetched may be nil whatever the count.
class TkuvEnumFormatEtc : public TOleEnumerator<IEnumFORMATETC, FORMATETC> {
 public:
  TkuvEnumFormatEtc(const TkuvFormatList& Formats, int Position = 0);
  ~TkuvEnumFormatEtc() override;

  TkuvFormatList& Formats() { return formats_; }

 private:
  size_t ItemCount() const override;
  void GetItem(size_t index, FORMATETC& element) const override;
  IEnumFORMATETC* CloneAt(size_t position) const override;

  TkuvFormatList formats_;
};

// What an exception raised inside an OLE method becomes for its caller: the HRESULT of an
// OLE error, E_OUTOFMEMORY for memory exhaustion, otherwise Fallback. The exception is shown
// through the application's exception handling, so it does not pass silently.
HRESULT kuvHandleOleException(HRESULT Fallback);
