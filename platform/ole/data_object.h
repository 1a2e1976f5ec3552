// A ready-made data object, as a well-behaved program offers its data: a list of formats,
// each with its bytes (or a producer that makes them on request) in one or more media, and
// the standard answers to QueryGetData, GetData, GetDataHere and EnumFormatEtc. Tests and
// other programs' stand-ins build their clipboard data and drag sources from it.
//
// Owned by its references; main thread only. A producer may call back into anything except
// this object's own list.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ole/ole_interfaces.h"

// Makes the bytes of a format when a consumer asks for it; S_OK or the error to report.
using TDataProducer = std::function<HRESULT(const FORMATETC& asked, std::string& bytes)>;

// One offered format: FORMATETC.tymed holds every medium it can be had in.
struct TOfferedFormat {
  FORMATETC format;
  std::string bytes;       // the data when Producer is empty
  TDataProducer producer;  // makes the data on request when set
};

// A FORMATETC with the usual fields: no target device, the content aspect, all of the data.
FORMATETC MakeFormatEtc(CLIPFORMAT format, DWORD tymed = TYMED_HGLOBAL, LONG lindex = -1,
                        DWORD aspect = DVASPECT_CONTENT);

class TStandardDataObject : public TInterfaced<IDataObject> {
 public:
  TStandardDataObject() = default;

  // Offers Bytes in the media of Tymed (any of TYMED_HGLOBAL, TYMED_ISTREAM, TYMED_ISTORAGE;
  // for TYMED_ISTORAGE the bytes are a compound file image whose root storage is handed out).
  void Add(CLIPFORMAT format, std::string bytes, DWORD tymed = TYMED_HGLOBAL, LONG lindex = -1);
  void Add(const FORMATETC& format, std::string bytes);
  // Offers data made on request.
  void AddProducer(const FORMATETC& format, TDataProducer producer);
  const std::vector<TOfferedFormat>& Formats() const { return formats_; }

  // Every request that reached GetData or GetDataHere, in order, for tests.
  const std::vector<FORMATETC>& Requests() const { return requests_; }
  // Data stored into the object through SetData, by format.
  const std::vector<TOfferedFormat>& Stored() const { return stored_; }

  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) override;
  HRESULT QueryGetData(const FORMATETC* format) override;
  HRESULT GetCanonicalFormatEtc(const FORMATETC* format, FORMATETC* canonical) override;
  // Keeps HGLOBAL data it is given (a drop target telling the source what it did).
  HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
  HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) override;
  HRESULT DAdvise(const FORMATETC*, DWORD, IAdviseSink*, DWORD* connection) override;
  HRESULT DUnadvise(DWORD) override;
  HRESULT EnumDAdvise(IEnumSTATDATA** enumerator) override;

 private:
  // The offered format that answers Format, or the error saying why none does.
  HRESULT Find(const FORMATETC* format, const TOfferedFormat** found) const;
  HRESULT Bytes(const TOfferedFormat& offered, const FORMATETC& asked, std::string& out);

  std::vector<TOfferedFormat> formats_;
  std::vector<TOfferedFormat> stored_;
  std::vector<FORMATETC> requests_;
};

// An enumerator over a copy of Formats (as the system's standard enumerator).
HRESULT CreateFormatEnumerator(ULONG count, const FORMATETC* formats, IEnumFORMATETC** result);

// What a consumer receives for Format: the bytes of the medium it got, read as consumers
// read them (a global block's GlobalSize bytes, a stream from position 0 to its end, a
// storage as its compound file image). The medium is released.
HRESULT ReadMediumBytes(STGMEDIUM& medium, std::string& bytes);
// GetDataHere into a caller's global block: Bytes at its start; STG_E_MEDIUMFULL when the
// block is smaller.
HRESULT CopyBytesIntoGlobal(HGLOBAL block, const std::string& bytes);
