/*
 * Names BIFF record codes and prints a workbook stream as one text line per record. The dump reads
 * each header's code and length little-endian, looks the name up, prints up to maxDataBytes data
 * bytes in hex, and stops at the first header or data that runs past the end.
 */
#include "formats/biff_records.h"

#include <cstdio>
#include <ostream>

#include "rtl/little_endian.h"

const char* BiffRecordName(Word code) {
  switch (code) {
    // Alternative codes share a name with the standard ones (FORMULA2 and FORMULA, RK2 and RK), so
    // the dump shows them alike.
    case biffFORMULA2: return "FORMULA";
    case biffEOF: return "EOF";
    case biffDATEMODE: return "DATEMODE";
    case biffFONT: return "FONT";
    case biffCONTINUE: return "CONTINUE";
    case biffWINDOW1: return "WINDOW1";
    case biffCODEPAGE: return "CODEPAGE";
    case biffRK2: return "RK";
    case biffBOUNDSHEET: return "BOUNDSHEET";
    case biffCOUNTRY: return "COUNTRY";
    case biffMULRK: return "MULRK";
    case biffMULBLANK: return "MULBLANK";
    case biffRSTRING: return "RSTRING";
    case biffXF: return "XF";
    case biffSST: return "SST";
    case biffLABELSST: return "LABELSST";
    case biffEXTSST: return "EXTSST";
    case biffDSF: return "DSF";
    case biffDIMENSIONS: return "DIMENSIONS";
    case biffBLANK: return "BLANK";
    case biffNUMBER: return "NUMBER";
    case biffLABEL: return "LABEL";
    case biffBOOLERR: return "BOOLERR";
    case biffSTRING: return "STRING";
    case biffROW: return "ROW";
    case biffWINDOW2: return "WINDOW2";
    case biffRK: return "RK";
    case biffSTYLE: return "STYLE";
    case biffFORMULA: return "FORMULA";
    case biffFORMAT: return "FORMAT";
    case biffBOF: return "BOF";
    default: return nullptr;
  }
}

void DumpBiffRecords(const void* data, size_t size, std::ostream& out, size_t maxDataBytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  size_t pos = 0;
  char line[96];
  while (pos < size) {
    // Fewer than biffHeaderSize bytes cannot hold a code and a length, so what is left is reported
    // and the dump ends.
    if (size - pos < biffHeaderSize) {
      std::snprintf(line, sizeof line, "%08zx: truncated header (%zu bytes left)\n", pos,
                    size - pos);
      out << line;
      return;
    }
    Word code = le::LoadU16(p + pos);
    size_t length = le::LoadU16(p + pos + 2);
    const char* name = BiffRecordName(code);
    std::snprintf(line, sizeof line, "%08zx: %04x %-10s len %5zu", pos, code, name ? name : "?",
                  length);
    out << line;
    size_t dataPos = pos + biffHeaderSize;
    // Tested as a subtraction so that no sum can wrap; dataPos never exceeds size once the header
    // check has passed.
    if (length > size - dataPos) {
      std::snprintf(line, sizeof line, "  truncated (%zu data bytes left)\n", size - dataPos);
      out << line;
      return;
    }
    // A 40-byte record with maxDataBytes 32 prints 32 bytes and then " ..."; an empty record
    // prints no data.
    size_t shown = length < maxDataBytes ? length : maxDataBytes;
    if (shown > 0) out << " ";
    for (size_t i = 0; i < shown; ++i) {
      std::snprintf(line, sizeof line, " %02x", p[dataPos + i]);
      out << line;
    }
    if (shown < length) out << " ...";
    out << "\n";
    pos = dataPos + length;
  }
}
