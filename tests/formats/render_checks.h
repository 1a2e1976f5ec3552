// What outgoing formats render, read back as a consumer reads it, and the text of the error a
// step raises.
#pragma once

#include <functional>
#include <string>

#include "ole/data_object.h"
#include "ole/global_memory.h"
#include "rtl/exceptions.h"
#include "transfer/format.h"

// What an outgoing format renders into a new block, or the failure.
inline HRESULT Render(TkuvOutCustomFormat& format, const ComPtr<IUnknown>& data, std::string& bytes,
                      DWORD aspect = DVASPECT_CONTENT) {
  FORMATETC fe = format.FormatEtc();
  fe.dwAspect = aspect;
  STGMEDIUM m;
  HRESULT hr = format.GetData(data, fe, m, false);
  if (hr == S_OK) ReadMediumBytes(m, bytes);
  return hr;
}

// The same into the caller's block of Size bytes; the block's bytes afterwards.
inline HRESULT RenderHere(TkuvOutCustomFormat& format, const ComPtr<IUnknown>& data, size_t size, std::string& bytes) {
  STGMEDIUM m;
  m.tymed = TYMED_HGLOBAL;
  m.hGlobal = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  HRESULT hr = format.GetData(data, format.FormatEtc(), m, true);
  ReadMediumBytes(m, bytes);
  return hr;
}

// The message of the Exception that F raises, or "no error".
inline std::string Message(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no error";
}
