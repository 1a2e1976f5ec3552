// The package's outgoing OLE objects: the data object that stands for a controller's data on
// the clipboard (kCopy) or in a drag (kSource), and the format enumerator it hands out.
//
// Both are reference-counted and called by consumers (the clipboard, other programs, drop
// targets) on the main thread. The data object holds no data: every request goes to its
// controller with its kind, which answers from its out formats.
#pragma once

#include <vector>

#include "com/unknown.h"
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
// enumerator after the formats, the controller or the form are gone.
class TkuvEnumFormatEtc : public TInterfaced<IEnumFORMATETC> {
 public:
  explicit TkuvEnumFormatEtc(const TkuvFormatList& Formats);
  ~TkuvEnumFormatEtc() override;

  HRESULT Next(ULONG celt, FORMATETC* rgelt, ULONG* fetched) override;
  HRESULT Skip(ULONG celt) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFORMATETC** enumerator) override;

  // Appends one more entry (the tag format of a drag).
  void Add(const FORMATETC& FormatEtc) { formats_.push_back(FormatEtc); }

 private:
  TkuvEnumFormatEtc(std::vector<FORMATETC> Formats, size_t Position)
      : formats_(std::move(Formats)), position_(Position) {}

  std::vector<FORMATETC> formats_;
  size_t position_ = 0;
};

// What an exception raised inside an OLE method becomes for its caller: the HRESULT of an
// OLE error, E_OUTOFMEMORY for memory exhaustion, otherwise Fallback. The exception is shown
// through the application's exception handling, so it does not pass silently.
HRESULT kuvHandleOleException(HRESULT Fallback);
