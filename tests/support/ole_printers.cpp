/*
 * Formats OLE records and result codes as text for gtest failure messages. The two PrintTo
 * overloads are picked up by gtest from their argument types. HResultName gives a code's symbolic
 * name alongside its hex.
 */
#include "support/ole_printers.h"

#include <cstdio>
#include <string>

#include "ole/ole_errors.h"

void PrintTo(const FORMATETC& f, std::ostream* os) {
  // 128 bytes hold the fixed text plus five numbers of at most eleven characters each, so the
  // output is never cut short.
  char buf[128];
  std::snprintf(buf, sizeof buf, "{cf=%u ptd=%u aspect=%u lindex=%d tymed=0x%X}", f.cfFormat,
                static_cast<unsigned>(f.ptd.Raw()), static_cast<unsigned>(f.dwAspect),
                static_cast<int>(f.lindex), static_cast<unsigned>(f.tymed));
  *os << buf;
}

void PrintTo(const STGMEDIUM& m, std::ostream* os) {
  *os << "{tymed=" << m.tymed << " handle=" << m.hGlobal << " unkForRelease=" << m.pUnkForRelease
      << "}";
}

std::string HResultName(HRESULT hr) {
  struct Name {
    HRESULT code;
    const char* name;
  };
  static const Name kNames[] = {
      {S_OK, "S_OK"},
      {S_FALSE, "S_FALSE"},
      {E_NOTIMPL, "E_NOTIMPL"},
      {E_INVALIDARG, "E_INVALIDARG"},
      {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
      {DV_E_FORMATETC, "DV_E_FORMATETC"},
      {DV_E_TYMED, "DV_E_TYMED"},
      {DV_E_LINDEX, "DV_E_LINDEX"},
      {DV_E_DVASPECT, "DV_E_DVASPECT"},
      {DATA_S_SAMEFORMATETC, "DATA_S_SAMEFORMATETC"},
      {DRAGDROP_S_DROP, "DRAGDROP_S_DROP"},
      {DRAGDROP_S_CANCEL, "DRAGDROP_S_CANCEL"},
      {STG_E_FILENOTFOUND, "STG_E_FILENOTFOUND"},
      {STG_E_INVALIDHEADER, "STG_E_INVALIDHEADER"},
      {STG_E_DOCFILECORRUPT, "STG_E_DOCFILECORRUPT"},
      {STG_E_FILEALREADYEXISTS, "STG_E_FILEALREADYEXISTS"},
  };
  // "0x" plus eight hex digits plus the terminator is 11 bytes. A code missing from the table
  // comes back as this hex alone.
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
  // The search is linear and the first matching entry names the code.
  for (const Name& n : kNames)
    if (n.code == hr) return std::string(n.name) + " (" + buf + ")";
  return buf;
}
