// The package's outgoing OLE objects: the data object that stands for a controller's data on
// the clipboard (kCopy) or in a drag (kSource), and the format enumerator it hands out.
//
// Both are reference-counted and called by consumers (the clipboard, other programs, drop
// targets) on the main thread. The data object holds no data: every request goes to its
// controller with its kind, which answers from its out formats.
#pragma once

#include <vector>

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

// Enumerates the FORMATETCs of a format list as they were when it was made: later changes of
// the controller's lists do not disturb a running enumeration, and a consumer may keep the
// enumerator after the formats, the controller or the form are gone. Fetched may be nil
// whatever the count.
class TkuvEnumFormatEtc : public TOleEnumerator<IEnumFORMATETC, FORMATETC> {
 public:
  explicit TkuvEnumFormatEtc(const TkuvFormatList& Formats);
  ~TkuvEnumFormatEtc() override;

  // Appends one more entry (the tag format of a drag).
  void Add(const FORMATETC& FormatEtc) { formats_.push_back(FormatEtc); }

 private:
  TkuvEnumFormatEtc(std::vector<FORMATETC> Formats, size_t Position);
  size_t ItemCount() const override;
  void GetItem(size_t index, FORMATETC& element) const override;
  IEnumFORMATETC* CloneAt(size_t position) const override;

  std::vector<FORMATETC> formats_;
};

// What an exception raised inside an OLE method becomes for its caller: the HRESULT of an
// OLE error, E_OUTOFMEMORY for memory exhaustion, otherwise Fallback. The exception is shown
// through the application's exception handling, so it does not pass silently.
HRESULT kuvHandleOleException(HRESULT Fallback);
