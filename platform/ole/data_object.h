// The OLE data-transfer records and interfaces: FORMATETC, STGMEDIUM, IDataObject and the
// format enumerator, with the DVASPECT, TYMED and DATADIR values and the HRESULTs that data
// objects answer with. Layouts and numbers are those of the protocol, so that a data object of
// another program and one of the package are interchangeable.
#pragma once

#include <cstdint>

#include "com/unknown.h"
#include "rtl/types.h"

using CLIPFORMAT = uint16_t;
using HGLOBAL = void*;
using HANDLE = void*;
using HBITMAP = void*;
using HENHMETAFILE = void*;
using HMETAFILEPICT = void*;
using LPOLESTR = char16_t*;

struct IStream;
struct IStorage;

// DVASPECT: which view of the data is asked for.
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DVASPECT_THUMBNAIL = 2;
constexpr DWORD DVASPECT_ICON = 4;
constexpr DWORD DVASPECT_DOCPRINT = 8;

// TYMED: the kinds of storage medium, a bit mask in FORMATETC and one value in STGMEDIUM.
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_FILE = 2;
constexpr DWORD TYMED_ISTREAM = 4;
constexpr DWORD TYMED_ISTORAGE = 8;
constexpr DWORD TYMED_GDI = 16;
constexpr DWORD TYMED_MFPICT = 32;
constexpr DWORD TYMED_ENHMF = 64;

// Direction of IDataObject::EnumFormatEtc.
constexpr DWORD DATADIR_GET = 1;
constexpr DWORD DATADIR_SET = 2;

constexpr HRESULT DV_E_FORMATETC = MakeHResult(0x80040064);
constexpr HRESULT DV_E_TYMED = MakeHResult(0x80040069);
constexpr HRESULT DV_E_LINDEX = MakeHResult(0x80040068);
constexpr HRESULT DV_E_DVASPECT = MakeHResult(0x8004006B);
constexpr HRESULT DATA_S_SAMEFORMATETC = MakeHResult(0x00040130);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = MakeHResult(0x80040003);
constexpr HRESULT STG_E_MEDIUMFULL = MakeHResult(0x80030070);

// Target device of a rendering; the package always passes and expects nil.
struct DVTARGETDEVICE {
  DWORD tdSize;
  uint16_t tdDriverNameOffset;
  uint16_t tdDeviceNameOffset;
  uint16_t tdPortNameOffset;
  uint16_t tdExtDevmodeOffset;
  uint8_t tdData[1];
};

// One offered or requested format.
struct FORMATETC {
  CLIPFORMAT cfFormat = 0;         // clipboard format identifier
  DVTARGETDEVICE* ptd = nullptr;   // target device, nil for "any"
  DWORD dwAspect = 0;              // DVASPECT value
  int32_t lindex = -1;             // part of the data, -1 for all
  DWORD tymed = 0;                 // TYMED bit mask of acceptable mediums
};

// A storage medium: one TYMED value and the handle or interface that holds the data. When
// pUnkForRelease is set, releasing the medium releases that object instead of the data.
struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  union {
    HBITMAP hBitmap;
    HMETAFILEPICT hMetaFilePict;
    HENHMETAFILE hEnhMetaFile;
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  IUnknown* pUnkForRelease = nullptr;

  STGMEDIUM() : hGlobal(nullptr) {}
};

// Frees the data a medium holds (or releases pUnkForRelease) and clears the medium.
void ReleaseStgMedium(STGMEDIUM* medium);

struct STATDATA;
struct IAdviseSink;
struct IEnumSTATDATA;

// Enumerates FORMATETC records.
struct IEnumFORMATETC : IUnknown {
  static constexpr TGUID IID = MakeGUID("{00000103-0000-0000-C000-000000000046}");
  // Copies up to celt records into rgelt; fetched (when not nil) receives the count copied.
  // S_OK when celt were copied, S_FALSE otherwise.
  virtual HRESULT Next(ULONG celt, FORMATETC* rgelt, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG celt) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** enumerator) = 0;
};

// Data offered by a program, rendered on request.
struct IDataObject : IUnknown {
  static constexpr TGUID IID = MakeGUID("{0000010E-0000-0000-C000-000000000046}");
  virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) = 0;
  virtual HRESULT QueryGetData(const FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(const FORMATETC* format, FORMATETC* formatOut) = 0;
  virtual HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) = 0;
  virtual HRESULT DAdvise(const FORMATETC* format, DWORD advf, IAdviseSink* sink,
                          DWORD* connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** enumerator) = 0;
};
