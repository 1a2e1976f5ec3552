// Private to src/formats (the BIFF engine): not part of the installed package.
// The data of the BIFF records this package reads and writes, field by field. Each structure
// lists its record's fields in order with their offset (from the start of the record's data,
// after the 4-byte header) and meaning; it reads itself through the checked cursor, which
// raises EkuvBiffCorrupt for a record too short for a field, and stores or appends itself
// as little-endian bytes. Defaults are the values this package's writer uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/biff_reading.h"
#include "formats/biff_records.h"
#include "rtl/little_endian.h"
#include "rtl/types.h"

// A record header (code, then data length) stored at P; returns where the data starts.
inline uint8_t* StoreBiffHeader(uint8_t* p, Word code, size_t length) {
  le::StoreU16(p, code);
  le::StoreU16(p + 2, static_cast<uint16_t>(length));
  return p + biffHeaderSize;
}
inline void AppendBiffHeader(std::vector<uint8_t>& out, Word code, size_t length) {
  le::AppendU16(out, code);
  le::AppendU16(out, static_cast<uint16_t>(length));
}

// ---------------------------------------------------------------------------------------------
// Cell records. Each starts with where the cell is and its format.

struct TkuvBiffCell {
  Word Row = 0;  // 0: row, from 0
  Word Col = 0;  // 2: column, from 0
  Word XF = 0;   // 4: index of the cell's XF record
  static constexpr size_t Size = 6;

  static TkuvBiffCell Read(const TkuvBiffCursor& r) { return {r.U16At(0), r.U16At(2), r.U16At(4)}; }
  // From a record body known to hold Size bytes.
  static TkuvBiffCell Load(const uint8_t* p) { return {le::LoadU16(p), le::LoadU16(p + 2), le::LoadU16(p + 4)}; }
  void Store(uint8_t* p) const {
    le::StoreU16(p, Row);
    le::StoreU16(p + 2, Col);
    le::StoreU16(p + 4, XF);
  }
};

// NUMBER: a floating-point number.
struct TkuvBiffNumber {
  TkuvBiffCell Cell;  // 0
  double Value = 0;   // 6: IEEE 754 double
  static constexpr size_t Size = 14;

  static TkuvBiffNumber Read(const TkuvBiffCursor& r) { return {TkuvBiffCell::Read(r), r.F64At(6)}; }
  void Store(uint8_t* p) const {
    Cell.Store(p);
    le::StoreF64(p + 6, Value);
  }
};

// RK: a number in the 30-bit RK form (see TkuvBiffParser::DecodeRK).
struct TkuvBiffRK {
  TkuvBiffCell Cell;  // 0
  uint32_t RK = 0;    // 6
  static constexpr size_t Size = 10;

  static TkuvBiffRK Read(const TkuvBiffCursor& r) { return {TkuvBiffCell::Read(r), r.U32At(6)}; }
  static TkuvBiffRK Load(const uint8_t* p) { return {TkuvBiffCell::Load(p), le::LoadU32(p + 6)}; }
};

// MULRK: RK numbers in consecutive columns of one row.
//   0  2  row
//   2  2  first column
//   4  6n an entry per column: XF (2), RK (4)
//   -2 2  last column (the record's last two bytes)
struct TkuvBiffMulRK {
  static constexpr size_t RowOffset = 0;
  static constexpr size_t FirstColOffset = 2;
  static constexpr size_t EntriesOffset = 4;
  static constexpr size_t EntrySize = 6;
  static constexpr size_t LastColSize = 2;
};

// BOOLERR: a truth value or an error code.
struct TkuvBiffBoolErr {
  TkuvBiffCell Cell;     // 0
  uint8_t Value = 0;     // 6: the truth value (0 or 1) or the error code
  uint8_t IsError = 0;   // 7: 1 when Value is an error code
  static constexpr size_t Size = 8;

  static TkuvBiffBoolErr Read(const TkuvBiffCursor& r) {
    return {TkuvBiffCell::Read(r), r.U8At(6), r.U8At(7)};
  }
  void Store(uint8_t* p) const {
    Cell.Store(p);
    p[6] = Value;
    p[7] = IsError;
  }
};

// LABEL (and RSTRING, which adds formatting runs after the text): a text in the record.
//   0  6  cell
//   6  -  the text: character count (2), in BIFF8 a flags byte (bit 0: UTF-16), characters
struct TkuvBiffLabel {
  static constexpr size_t TextOffset = TkuvBiffCell::Size;
  // The data size of a BIFF8 LABEL whose Units UTF-16 characters follow.
  static constexpr size_t SizeForUnits(size_t units) { return TextOffset + 3 + 2 * units; }

  // Stores the cell and the text's count and flags (UTF-16); returns where the characters go.
  static uint8_t* StoreWide(uint8_t* p, const TkuvBiffCell& cell, size_t units) {
    cell.Store(p);
    le::StoreU16(p + TextOffset, static_cast<uint16_t>(units));
    p[TextOffset + 2] = 1;
    return p + TextOffset + 3;
  }
};

// LABELSST: a text of the shared string table.
struct TkuvBiffLabelSst {
  TkuvBiffCell Cell;       // 0
  uint32_t SstIndex = 0;   // 6: index into the SST record's strings
  static constexpr size_t Size = 10;

  static TkuvBiffLabelSst Read(const TkuvBiffCursor& r) { return {TkuvBiffCell::Read(r), r.U32At(6)}; }
  static TkuvBiffLabelSst Load(const uint8_t* p) { return {TkuvBiffCell::Load(p), le::LoadU32(p + 6)}; }
  void Store(uint8_t* p) const {
    Cell.Store(p);
    le::StoreU32(p + 6, SstIndex);
  }
};

// FORMULA: a formula and its last result. The tokens of the formula are not read.
//   0  6  cell
//   6  8  result: a double, unless its last two bytes (offset 12) are 0xFFFF; then the byte at
//         6 is the kind of result (FormulaResult...) and the byte at 8 its value
//  14  2  options; 16 4 unused; 20 - the formula's tokens
struct TkuvBiffFormula {
  enum : uint8_t {
    FormulaResultText = 0,     // the text follows in a STRING record
    FormulaResultBoolean = 1,  // value byte: 0 or 1
    FormulaResultError = 2,    // value byte: the error code
    FormulaResultEmpty = 3,
  };
  TkuvBiffCell Cell;
  bool IsNumber = true;   // the result is the double Number
  double Number = 0;
  uint8_t Kind = 0;       // otherwise: FormulaResult...
  uint8_t Value = 0;

  static TkuvBiffFormula Read(const TkuvBiffCursor& r) {
    TkuvBiffFormula f;
    f.Cell = TkuvBiffCell::Read(r);
    f.IsNumber = r.U16At(12) != 0xFFFF;
    if (f.IsNumber) {
      f.Number = r.F64At(6);
    } else {
      f.Kind = r.U8At(6);
      f.Value = f.Kind == FormulaResultBoolean ? r.U8At(8) : 0;
    }
    return f;
  }
};

// ---------------------------------------------------------------------------------------------
// Workbook and worksheet records.

// BOF: the start of a substream (the workbook globals or a sheet).
struct TkuvBiffBof {
  Word Version = biffVersion8;    // 0: biffVersion5 or biffVersion8
  Word Substream = 0;             // 2: biffSubstreamGlobals, biffSubstreamWorksheet, ...
  Word Build = 0;                 // 4: build of the writing program
  Word Year = 0;                  // 6: year of that build
  uint32_t History = 0;           // 8: file history flags (BIFF8)
  uint32_t LowestVersion = 6;     // 12: lowest BIFF version that reads every record (BIFF8)
  static constexpr size_t Size = 16;

  // The reader needs only the version's high byte (5 or 6, in Version's high byte; the low
  // byte is 0) and the substream type's low byte.
  static TkuvBiffBof Read(const TkuvBiffCursor& r) {
    TkuvBiffBof b;
    b.Version = static_cast<Word>(r.U8At(1) << 8);
    b.Substream = r.U8At(2);
    return b;
  }
  void Append(std::vector<uint8_t>& out) const;
};

// DIMENSIONS: the used part of a worksheet, as first and one-past-last row and column.
//   BIFF8: first row (4) at 0, last row + 1 (4) at 4, first column (2) at 8, last column + 1 (2)
//          at 10, unused (2) at 12
//   BIFF5: first row (2) at 0, last row + 1 (2) at 2, first column (2) at 4, last column + 1
//          (2) at 6, unused (2) at 8
struct TkuvBiffDimensions {
  uint32_t FirstRow = 0;
  uint32_t LastRow = 0;
  Word FirstCol = 0;
  Word LastCol = 0;
  static constexpr size_t Size = 14;  // BIFF8

  static TkuvBiffDimensions Read(const TkuvBiffCursor& r, bool biff8) {
    if (biff8) return {r.U32At(0), r.U32At(4), r.U16At(8), r.U16At(10)};
    return {r.U16At(0), r.U16At(2), r.U16At(4), r.U16At(6)};
  }
  // The BIFF8 record.
  void Append(std::vector<uint8_t>& out) const;
};

// XF: a cell format (BIFF8, 20 bytes).
struct TkuvBiffXF {
  Word Font = 0;                    // 0: index of the FONT record
  Word Format = 0;                  // 2: index of the number format (FORMAT or built in)
  Word TypeProtection = 0x0001;     // 4: bit 0 locked, bit 2 style XF; bits 4-15 parent XF
                                    //    (0xFFF in a style XF)
  uint8_t Alignment = 0x20;         // 6: bits 0-2 horizontal (0 general, 1 left, 2 centred,
                                    //    3 right), bits 4-6 vertical (2 bottom)
  uint8_t Rotation = 0;             // 7: text rotation
  uint8_t Indent = 0;               // 8: indent level, shrink to fit, text direction
  uint8_t UsedAttributes = 0;       // 9: which attributes differ from the parent's
  uint32_t Borders = 0;             // 10: border line styles and left/right colours
  uint32_t MoreBorders = 0;         // 14: top/bottom/diagonal colours and styles, fill pattern
  Word PatternColours = 0x20C0;     // 18: bits 0-6 pattern colour (64: system foreground),
                                    //     bits 7-13 background colour (65: system background)
  static constexpr size_t Size = 20;
  // TypeProtection of a style XF (locked, a style, no parent) and of a cell XF (locked,
  // parent XF 0).
  static constexpr Word StyleXF = 0xFFF5;
  static constexpr Word CellXF = 0x0001;
  // Alignment: horizontally general, left, centred or right, each at the bottom.
  static constexpr uint8_t AlignGeneral = 0x20;
  static constexpr uint8_t AlignLeft = 0x21;
  static constexpr uint8_t AlignCentre = 0x22;
  static constexpr uint8_t AlignRight = 0x23;

  // The reader needs only the number format.
  static Word ReadFormat(const TkuvBiffCursor& r) { return r.U16At(2); }
  void Append(std::vector<uint8_t>& out) const;
};

// FONT (BIFF8): a font of the workbook.
struct TkuvBiffFont {
  Word Height = 200;          // 0: size in twentieths of a point
  Word Options = 0;           // 2: bit 1 italic, bit 3 struck out
  Word Colour = 0x7FFF;       // 4: colour index; 0x7FFF automatic
  Word Weight = 400;          // 6: 400 normal, 700 bold
  Word Escapement = 0;        // 8: 0 none, 1 superscript, 2 subscript
  uint8_t Underline = 0;      // 10: 0 none, 1 single
  uint8_t Family = 0;         // 11: font family (this writer: 1 fixed pitch, 2 variable pitch,
                              //     0 either)
  uint8_t Charset = 1;        // 12: character set (1: the system's default)
  // 13: unused byte; 14: name: character count (1), flags (1: UTF-16), characters.
  WideString Name = u"Arial";
  static constexpr size_t NameOffset = 14;

  void Append(std::vector<uint8_t>& out) const;
};

// FORMAT: a number format text and the index XF records know it by.
//   0  2  format index
//   2  -  the text: BIFF8 a character count (2), flags (bit 0: UTF-16) and characters; BIFF5
//         a character count (1) and 8-bit characters
struct TkuvBiffFormat {
  static constexpr size_t IndexOffset = 0;
  static constexpr size_t TextOffset = 2;

  // A BIFF8 record with an 8-bit text (Latin-1) of Count characters.
  static void AppendNarrow(std::vector<uint8_t>& out, Word index, const char* text, size_t count);
  // A BIFF8 record with a UTF-16 text.
  static void AppendWide(std::vector<uint8_t>& out, Word index, const WideString& text);
};

// STYLE: a named cell style; this writer names the built-in Normal style for XF 0.
struct TkuvBiffStyle {
  Word XF = 0x8000;            // 0: bits 0-11 the style's XF, bit 15 a built-in style
  uint8_t BuiltInStyle = 0;    // 2: which built-in style (0 Normal)
  uint8_t OutlineLevel = 0xFF; // 3: level of an outline style (0xFF: none)
  static constexpr size_t Size = 4;

  void Append(std::vector<uint8_t>& out) const;
};

// BOUNDSHEET: a sheet of the workbook, its name and where its BOF record lies in the stream.
struct TkuvBiffBoundSheet {
  uint32_t Position = 0;       // 0: stream offset of the sheet's BOF record
  uint8_t Visibility = 0;      // 4: 0 visible, 1 hidden, 2 very hidden
  uint8_t SheetType = 0;       // 5: 0 worksheet
  // 6: name: character count (1), flags (1: 0 8-bit), characters.
  const char* Name = "kuv";
  static constexpr size_t PositionOffset = 0;
  static constexpr size_t NameOffset = 6;

  void Append(std::vector<uint8_t>& out) const;
};

// WINDOW1: the workbook window.
struct TkuvBiffWindow1 {
  Word Left = 0;               // 0: position, in twips
  Word Top = 0;                // 2
  Word Width = 1;              // 4: size, in twips
  Word Height = 1;             // 6
  Word Options = 0x0038;       // 8: bit 3 horizontal scroll bar, bit 4 vertical scroll bar,
                               //    bit 5 sheet tabs shown
  Word ActiveSheet = 0;        // 10: index of the sheet shown
  Word FirstTab = 0;           // 12: index of the first sheet tab shown
  Word SelectedSheets = 1;     // 14: count of selected sheets
  Word TabRatio = 600;         // 16: width of the sheet tab bar, in thousandths of the window's
  static constexpr size_t Size = 18;

  void Append(std::vector<uint8_t>& out) const;
};

// WINDOW2 (BIFF8): a sheet's window.
struct TkuvBiffWindow2 {
  Word Options = 0x06B6;       // 0: bit 1 grid lines, bit 2 row and column headers, bit 4 zero
                               //    values, bit 5 default grid line colour, bit 7 outline
                               //    symbols, bit 9 sheet selected, bit 10 sheet shown
  Word FirstRow = 0;           // 2: first row shown
  Word FirstCol = 0;           // 4: first column shown
  Word GridColour = 4;         // 6: grid line colour index (the default is used while bit 5
                               //    of Options is set)
  Word Unused = 0;             // 8
  Word PageBreakZoom = 0;      // 10: magnification of the page break preview, percent (0:
                               //     default)
  Word NormalZoom = 0;         // 12: magnification of the normal view, percent (0: default)
  uint32_t Reserved = 0;       // 14
  static constexpr size_t Size = 18;

  void Append(std::vector<uint8_t>& out) const;
};

// CODEPAGE: the code page of the workbook's 8-bit texts (BIFF5); BIFF8 writes 1200 (UTF-16).
struct TkuvBiffCodePage {
  Word CodePage = 1200;        // 0
  static constexpr size_t Size = 2;
  static Word Read(const TkuvBiffCursor& r) { return r.U16At(0); }
  void Append(std::vector<uint8_t>& out) const;
};

// DATEMODE: the date system. Read only.
struct TkuvBiffDateMode {
  // 0: 1 when dates count from 1 January 1904, 0 from 1900.
  static bool Read1904(const TkuvBiffCursor& r) { return r.U16At(0) == 1; }
};

// DSF: whether the file holds a second, older workbook stream too.
struct TkuvBiffDsf {
  Word DoubleStream = 0;       // 0: 0 no
  static constexpr size_t Size = 2;
  void Append(std::vector<uint8_t>& out) const;
};

// COUNTRY: the country codes of the writing program's interface and of the system.
struct TkuvBiffCountry {
  Word Interface = 1;          // 0: 1 USA
  Word System = 1;             // 2
  static constexpr size_t Size = 4;
  void Append(std::vector<uint8_t>& out) const;
};

// SST: the shared string table, continued in CONTINUE records.
//   0  4  count of references to strings from cells (writers disagree on it; not read)
//   4  4  count of the strings that follow
//   8  -  the strings, each as in LABEL (count (2), flags (1), characters)
struct TkuvBiffSst {
  static constexpr size_t HeaderSize = 8;
};

// EXTSST: where every StringsPerBucket-th string of the SST lies, for a reader that seeks.
//   0  2  strings per bucket
//   2  8n per bucket: stream offset of its first string (4), that string's offset within its
//         record (2, counted from the record header), unused (2)
struct TkuvBiffExtSst {
  static constexpr size_t HeaderSize = 2;
  static constexpr size_t BucketSize = 8;
};
