// Reads the first worksheet of a BIFF5 or BIFF8 workbook stream into a cells table with typed
// values: numbers, money, dates, truth values and texts. Cell formats are consulted only to
// tell dates and money from plain numbers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cells/cells.h"
#include "com/unknown.h"
#include "formats/biff_records.h"
#include "rtl/classes.h"
#include "rtl/types.h"
#include "rtl/variant.h"

struct IStream;
class TkuvBiffRecordSource;
class TkuvBiffCursor;
struct TkuvBiffRK;
struct TkuvBiffLabelSst;

// How a number format text shows its numbers.
enum TkuvBiffFormatKind { bfkPlain, bfkDate, bfkMoney };

// Classifies a BIFF number format text: money when it shows digit placeholders (# 0 ?) and a
// currency sign (a dollar sign, [$symbol-locale], or the locale's symbol or a euro, pound or
// yen sign shown as text), a date when it has date or time letters or an elapsed time ([h],
// [mm], [ss]) and no digit placeholders, plain otherwise. Quoted and escaped text is shown as
// it stands (its letters are no date letters); section separators, the text section @,
// colours, conditions, locales ([$-409]), widths (_x), fills (*x) and the zeros of fractions
// of a second do not count.
TkuvBiffFormatKind ClassifyBiffFormat(const String& text, const String& currencySymbol);

// A spreadsheet number X as the value its format kind makes of it: a date (days since
// 30 December 1899, when it lies in the years 1 to 9999), money (when it fits), or else an
// integer when it is a 32-bit whole number and a double otherwise.
Variant SpreadsheetNumberValue(TkuvBiffFormatKind Kind, double X);

// One parse of one workbook stream. A plain object, used on one thread for one ReadCells.
class TkuvBiffParser {
 public:
  // Reads Stream (the caller's, kept open for the parser's life) from its start.
  explicit TkuvBiffParser(TStream* Stream);
  // Reads an OLE stream through the platform's stream adapter.
  explicit TkuvBiffParser(IStream* Stream);
  ~TkuvBiffParser();
  TkuvBiffParser(const TkuvBiffParser&) = delete;
  TkuvBiffParser& operator=(const TkuvBiffParser&) = delete;

  // Data := the first worksheet's cells (a TkuvCells), or nil when the stream ends before
  // that worksheet's EOF record.
  void ReadCells(ComPtr<IUnknown>& Data);

  bool IsDateXF(Integer XF) const;
  bool IsCurrencyXF(Integer XF) const;
  // The value of an RK number with the cell format XF.
  Variant DecodeRK(Integer XF, uint32_t RK) const;
  // The value of a NUMBER or a numeric FORMULA result X with the cell format XF.
  Variant NumberValue(Integer XF, double X) const;

 private:
  struct TPoint {
    Integer X = 0;
    Integer Y = 0;
  };

  void ReadContinues(std::vector<uint8_t>& joined, std::vector<size_t>& boundaries);
  // Raises the reader's error for a record longer than the version allows.
  void CheckCapacity(size_t length) const {
    if (length + biffHeaderSize > FCapacity) CapacityExceeded(length);
  }
  [[noreturn]] static void CapacityExceeded(size_t length);
  void SetCapacityForVersion();

  // The record handlers, called through the table of handled records.
  friend struct TkuvBiffRecordTable;
  struct THandler;
  void DoBOF(TkuvBiffCursor& r);
  void DoEOF(TkuvBiffCursor& r);
  void DoDateMode(TkuvBiffCursor& r);
  void DoCodePage(TkuvBiffCursor& r);
  void DoDimensions(TkuvBiffCursor& r);
  void DoXF(TkuvBiffCursor& r);
  void DoFormat(TkuvBiffCursor& r);
  void DoSharedStrings(TkuvBiffCursor& r);
  void DoNumber(TkuvBiffCursor& r);
  void DoRK(TkuvBiffCursor& r);
  void DoMulRK(TkuvBiffCursor& r);
  void DoBoolErr(TkuvBiffCursor& r);
  void DoLabel(TkuvBiffCursor& r);
  void DoLabelSst(TkuvBiffCursor& r);
  void DoFormula(TkuvBiffCursor& r);
  void DoString(TkuvBiffCursor& r);
  // Stores a cell's value; a cell outside the worksheet's DIMENSIONS is a corrupt workbook.
  // Inline, as every cell record ends here.
  void Store(Integer col, Integer row, Variant&& value) {
    const Integer c = col - FFirstCol, r = row - FFirstRow;
    if (c < 0 || c >= FTableCols || r < 0 || r >= FTableRows) OutsideTable(c, r);
    FFiller->StoreInside(c, r, std::move(value));
  }
  [[noreturn]] void OutsideTable(Integer c, Integer r) const;
  // The cells of RK and LABELSST records, for their handlers and the reading loop.
  void StoreRK(const TkuvBiffRK& rk);
  // CursorOf gives the record's cursor, for the error when the SST has no such string; it is
  // called only then.
  template <class TCursorOf>
  void StoreSharedString(const TkuvBiffLabelSst& l, const TCursorOf& CursorOf);
  // Stores the run of RK and LABELSST records of their usual size that the source has read
  // ahead, without the general dispatch.
  void StoreCellRun();
  [[noreturn]] void MissingSharedString(const TkuvBiffCursor& r, uint32_t index) const;
  bool InTable() const { return FIsWorksheet && FCells; }
  // The TkuvBiffFormatKind of cell format XF (plain for an XF the workbook lacks).
  uint8_t XFKind(Integer XF) const {
    if (FXFKinds.empty()) ClassifyXFs();
    // The table's last entry is plain, for every XF beyond the workbook's.
    return FXFKinds[std::min(static_cast<size_t>(static_cast<uint32_t>(XF)), FXFFormats.size())];
  }
  void ClassifyXFs() const;
  Variant DateValue(double x) const;
  // Stores a number's Value, noting the cell format of dates and money for their column.
  void StoreNumber(Integer col, Integer row, Integer XF, Variant&& value) {
    const TVarType vt = value.VType();
    Store(col, row, std::move(value));
    if (vt == varDate || vt == varCurrency) {
      // Most cells of a column share their cell format: only a new one is looked at.
      Word& last = FColumnXFs[static_cast<size_t>(col - FFirstCol)];
      if (last != static_cast<Word>(XF)) NoteNumberFormat(col - FFirstCol, XF, last);
    }
  }
  void NoteNumberFormat(Integer col, Integer XF, Word& last);
  // The text of number format Index: a FORMAT record's or a built-in one's; empty if unknown.
  String FormatText(Word Index) const;
  // Columns whose dates all show with one date format, or whose money all shows one
  // currency other than the locale's, keep that as display formats ("Text" for the text
  // formats, "Biff8" the format itself): FCells becomes columnar cells then.
  void ApplyColumnFormats();

  std::unique_ptr<TStream> FOwnedStream;
  TStream* FStream = nullptr;
  ComPtr<TkuvCells> FCells;
  Byte FVersion = 0;
  bool FIsWorksheet = false;
  size_t FCapacity = 20;
  std::vector<Word> FDateFormats;
  std::vector<Word> FCurrencyFormats;
  std::vector<Word> FXFFormats;
  TPoint FStringCell;
  bool FStringPending = false;
  Integer FFirstCol = 0;
  Integer FFirstRow = 0;
  Integer FLastCol = 0;
  Integer FLastRow = 0;
  // Dates count from 1 January 1904 (DATEMODE 1): 1462 days later than the 1900 system.
  bool FDate1904 = false;
  // The code page of BIFF5's 8-bit texts: the CODEPAGE record's, 1252 when there is none.
  UINT FCodePage = 1252;
  // The shared string table, as 8-bit string variants that cells share by reference.
  std::vector<Variant> FSharedStrings;
  // Where the texts of the table and of the shared string table are made, in reading order.
  TVarStringPool FStringPool;
  Integer FTableCols = 0;  // FCells' size
  Integer FTableRows = 0;
  std::optional<TkuvCells::TFiller> FFiller;  // fills FCells
  // Per column of the table: the number format index that its dates or money show with,
  // kNoFormat before the first, kMixedFormats once two differ.
  static constexpr Word kNoFormat = 0xFFFF, kMixedFormats = 0xFFFE;
  std::vector<Word> FColumnFormats;
  std::vector<Word> FColumnXFs;  // per column: the cell format of its last date or money
  // The texts of the workbook's date and money formats, by index.
  std::vector<std::pair<Word, String>> FFormatTexts;
  // Format kind per XF, worked out on first use after the last XF or FORMAT record.
  mutable std::vector<uint8_t> FXFKinds;
  std::unique_ptr<TkuvBiffRecordSource> FSource;
  std::vector<uint8_t> FJoined;
  std::vector<size_t> FBoundaries;
  bool FDone = false;
};
