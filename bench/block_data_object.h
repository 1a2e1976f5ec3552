// Data offered as another program offers it: one block of global memory that stays the
// program's (the medium names the object as its owner), so that a reader's time holds the
// reader's work and not a copy of the block made by the stand-in data object.
#pragma once

#include <string>

#include "ole/data_object.h"
#include "ole/global_memory.h"

class TBlockDataObject : public TStandardDataObject {
 public:
  TBlockDataObject(CLIPFORMAT format, const std::string& bytes)
      : block_(GlobalAllocCopy(bytes.data(), bytes.size())) {
    Add(format, std::string());
  }
  ~TBlockDataObject() override { GlobalFree(block_); }

  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
    if (!medium) return E_INVALIDARG;
    *medium = STGMEDIUM{};
    HRESULT hr = QueryGetData(format);
    if (FAILED(hr)) return hr;
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block_;
    medium->pUnkForRelease = AsUnknown();
    AsUnknown()->AddRef();
    return S_OK;
  }

 private:
  HGLOBAL block_;
};
