// BIFF record codes, the limits of the record framing, the error raised for damaged data, and
// a dump helper that prints a workbook stream record by record (for tests, fuzz findings and
// debugging by hand). The records' fields are described in biff_layouts.h.
//
// A workbook stream is a sequence of records: type (2 bytes), data length (2 bytes), data;
// all numbers little-endian. BIFF5 caps the data at 2080 bytes, BIFF8 at 8224; longer
// contents continue in CONTINUE records that follow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "rtl/exceptions.h"
#include "rtl/types.h"

// Damaged BIFF data, as the reader finds it: a record cut short or longer than its version
// allows, a field that points outside the data, the shared strings or the worksheet, a
// stream that ends inside a record. Misuse and workbooks the reader does not support (BIFF2
// to BIFF4) raise other errors. An EReadError, so that callers that catch read errors (or
// any Exception) keep catching it.
KUV_DECLARE_EXCEPTION(EkuvBiffCorrupt, EReadError);

constexpr Word biffFORMULA2 = 0x0006;  // FORMULA as BIFF2..4 and some BIFF5 writers tag it
constexpr Word biffEOF = 0x000A;
constexpr Word biffDATEMODE = 0x0022;  // 1 when dates count from 1 January 1904
constexpr Word biffFONT = 0x0031;
constexpr Word biffCONTINUE = 0x003C;
constexpr Word biffWINDOW1 = 0x003D;
constexpr Word biffCODEPAGE = 0x0042;
constexpr Word biffRK2 = 0x007E;  // RK as BIFF3+ writers sometimes still tag it
constexpr Word biffBOUNDSHEET = 0x0085;
constexpr Word biffCOUNTRY = 0x008C;
constexpr Word biffMULRK = 0x00BD;
constexpr Word biffMULBLANK = 0x00BE;
constexpr Word biffRSTRING = 0x00D6;
constexpr Word biffXF = 0x00E0;
constexpr Word biffSST = 0x00FC;
constexpr Word biffLABELSST = 0x00FD;
constexpr Word biffEXTSST = 0x00FF;
constexpr Word biffDSF = 0x0161;
constexpr Word biffDIMENSIONS = 0x0200;
constexpr Word biffBLANK = 0x0201;
constexpr Word biffNUMBER = 0x0203;
constexpr Word biffLABEL = 0x0204;
constexpr Word biffBOOLERR = 0x0205;
constexpr Word biffSTRING = 0x0207;
constexpr Word biffROW = 0x0208;
constexpr Word biffWINDOW2 = 0x023E;
constexpr Word biffRK = 0x027E;
constexpr Word biffSTYLE = 0x0293;
constexpr Word biffFORMULA = 0x0406;
constexpr Word biffFORMAT = 0x041E;
constexpr Word biffBOF = 0x0809;

// BOF substream types (data offset 2).
constexpr Word biffSubstreamGlobals = 0x0005;
constexpr Word biffSubstreamWorksheet = 0x0010;
// BOF versions (data offset 0).
constexpr Word biffVersion5 = 0x0500;
constexpr Word biffVersion8 = 0x0600;

constexpr size_t biffHeaderSize = 4;
constexpr size_t biff5MaxData = 2080;
constexpr size_t biff8MaxData = 8224;
// BIFF8 worksheet limits.
constexpr Integer biff8MaxRows = 65536;
constexpr Integer biff8MaxCols = 256;
// The longest text a cell holds.
constexpr Integer biffMaxCellText = 32767;
// The longest text a LABEL record of this writer carries; longer ones go to the SST.
constexpr Integer biffMaxLabelText = 255;

// The record's name ("BOF", "SST" ...), or nullptr for a code this table does not know.
const char* BiffRecordName(Word code);

// Prints one line per record: stream offset, code, name, data length and the first
// maxDataBytes data bytes in hexadecimal. A record that runs past the end is reported as
// truncated and ends the dump.
void DumpBiffRecords(const void* data, size_t size, std::ostream& out,
                     size_t maxDataBytes = 32);
