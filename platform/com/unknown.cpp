/*
 * Turns HRESULTs into text and exceptions, and parses class-id strings for the COM layer declared
 * in the header. SysErrorMessage looks a code up in a fixed table of system texts and otherwise
 * formats a numeric message. OleCheck wraps it so that a failing code raises EOleSysError carrying
 * both the text and the code. RaiseIntfCastError is the out-of-line throw behind InterfaceCast.
 */
#include "com/unknown.h"

#include <cstdio>

#include "rtl/codepage.h"
#include "rtl/exceptions.h"

void RaiseIntfCastError() { throw EIntfCastError("Interface not supported"); }

String SysErrorMessage(HRESULT hr) {
  struct Entry {
    HRESULT code;
    const char* text;
  };
  // The system's texts for the codes the platform and the package produce.
  static const Entry kTexts[] = {
      {S_OK, "The operation completed successfully"},
      {E_NOTIMPL, "Not implemented"},
      {E_NOINTERFACE, "No such interface supported"},
      {E_POINTER, "Invalid pointer"},
      {E_ABORT, "Operation aborted"},
      {E_FAIL, "Unspecified error"},
      {E_UNEXPECTED, "Catastrophic failure"},
      {E_ACCESSDENIED, "Access is denied"},
      {E_HANDLE, "The handle is invalid"},
      {E_OUTOFMEMORY, "Not enough storage is available to complete this operation"},
      {E_INVALIDARG, "The parameter is incorrect"},
      {CO_E_CLASSSTRING, "Invalid class string"},
      {MakeHResult(0x80040064), "Invalid FORMATETC structure"},
      {MakeHResult(0x80040069), "Invalid tymed"},
      {MakeHResult(0x8004006A), "Invalid clipboard format"},
      {MakeHResult(0x80040068), "Invalid lindex"},
      {MakeHResult(0x8004006B), "Invalid aspects"},
      {MakeHResult(0x80040003), "Advise is not supported"},
      {MakeHResult(0x800401D0), "OpenClipboard Failed"},
      {MakeHResult(0x800401D3), "Invalid data on clipboard"},
      {MakeHResult(0x80040100), "Trying to revoke a drop target that has not been registered"},
      {MakeHResult(0x80040101), "This window has already been registered as a drop target"},
      {MakeHResult(0x80040102), "Invalid window handle"},
      {MakeHResult(0x80030002), "%1 could not be found."},
      {MakeHResult(0x80030008), "There is insufficient memory available to complete operation."},
      {MakeHResult(0x80030009), "Invalid pointer error."},
      {MakeHResult(0x8003001D), "A disk error occurred during a write operation."},
      {MakeHResult(0x8003001E), "A disk error occurred during a read operation."},
      {MakeHResult(0x80030050), "%1 already exists."},
      {MakeHResult(0x80030057), "Invalid parameter error."},
      {MakeHResult(0x800300FB), "The file %1 is not a valid compound file."},
      {MakeHResult(0x800300FC), "The name %1 is not valid."},
      {MakeHResult(0x80030070), "There is insufficient disk space to complete operation."},
      {MakeHResult(0x80030102), "Attempted to use an object that has ceased to exist."},
      {MakeHResult(0x80030105), "The compound file %1 was produced with a newer version of storage."},
      {MakeHResult(0x80030109), "The docfile has been corrupted."},
  };
  // A linear scan; the first entry with an equal code wins, and codes not in the table fall
  // through to the numeric form below.
  for (const Entry& e : kTexts) {
    if (e.code != hr) continue;
    // The runtime drops the system text's closing period and line break.
    String text = e.text;
    // Trailing periods and any bytes up to the space character are stripped, so "There is
    // insufficient memory available to complete operation." comes back without its final '.'.
    // Texts holding %1 keep the placeholder unexpanded.
    while (!text.empty() && (text.back() == '.' || static_cast<unsigned char>(text.back()) <= ' '))
      text.pop_back();
    return text;
  }
  char buf[64];
  // %.8X pads to eight uppercase hex digits, and the cast to unsigned prints a negative HRESULT as
  // its 32-bit pattern without a sign: a code absent from the table such as 0x80070002 yields "OLE
  // error 80070002".
  std::snprintf(buf, sizeof buf, "OLE error %.8X", static_cast<unsigned>(hr));
  return buf;
}

HRESULT OleCheck(HRESULT hr) {
  // Successful codes, including S_FALSE and other positive values, pass through unchanged so that
  // callers can still test them.
  if (FAILED(hr)) throw EOleSysError(SysErrorMessage(hr), hr);
  return hr;
}

HRESULT CLSIDFromString(const WideString& s, TGUID* out) {
  // The wide text is converted to UTF-8 for the byte parser. A string that does not parse gives
  // CO_E_CLASSSTRING and leaves *out untouched.
  String a = WideToAnsi(s, CP_UTF8);
  bool ok = false;
  TGUID g = guid_detail::Parse(a.data(), a.size(), ok);
  if (!ok) return CO_E_CLASSSTRING;
  // out may be null; the call then only validates the string.
  if (out) *out = g;
  return S_OK;
}
