// Writes a cells table as a one-sheet BIFF8 workbook stream: a fixed, minimal record
// sequence in which each column gets its own cell format, so that the column's number
// format and, on request, its alignment and the table's font travel with the values. Money
// and dates whose column's format does not show them (a mixed column, a table without
// columns) get a cell format that does: each cell keeps its type in the workbook.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "cells/cells.h"
#include "com/unknown.h"
#include "rtl/classes.h"
#include "rtl/types.h"

class TComponent;
class TkuvBiffBlocks;

// Spreadsheet number formats with the euro sign before and after the amount.
extern const WideString WSEuroPrefix;
extern const WideString WSEuroPostfix;

// What the outgoing format asks of the writer.
struct TkuvBiffWriterOptions {
  String DisplayStyle = "Biff8";
  bool CopyAlignment = false;
  bool CopyFont = false;
  // Names errors about the table ("Name: message"); may be nil.
  const TComponent* Component = nullptr;
};

// One workbook for one table. A plain object, used for one WriteWorkbook call.
class TkuvBiffWriter {
 public:
  TkuvBiffWriter(TStream* Stream, const TkuvBiffWriterOptions& Format,
                 const ComPtr<IkuvCells>& Cells);

  // Writes the workbook stream at the stream's position. A table beyond BIFF8's 65,536 rows
  // (title row included) or 256 columns raises EkuvError before anything is written.
  void WriteWorkbook();

 private:
  void WriteGlobals(std::vector<uint8_t>& out, int64_t streamStart);
  void WriteColumnFormats(std::vector<uint8_t>& out);
  void WriteXFs(std::vector<uint8_t>& out);
  void WriteSharedStrings(std::vector<uint8_t>& out, int64_t streamStart);
  void WriteCells(TkuvBiffBlocks& out);
  void WriteText(TkuvBiffBlocks& out, Word row, Word col, Word xf, std::string_view text);
  void WriteWideText(TkuvBiffBlocks& out, Word row, Word col, Word xf, WideString text);

  // Money and dates whose column's number format does not show them get a cell format of
  // their own: one per column and kind of value, made when a cell first needs it.
  enum TValueKind : uint8_t { vkMoney, vkDate, vkDateTime, vkTime, vkKinds };
  void ClassifyColumnFormats();
  Word TypedCellXF(Integer col, const Variant& value, Word columnXF);
  void WriteValueFormats(std::vector<uint8_t>& out);

  int64_t FSheetPos = 0;
  TkuvBiffWriterOptions FFormat;
  ComPtr<IkuvColumnarCells> FColumnar;
  ComPtr<IkuvHeadedCells> FHeaded;
  std::vector<Word> FColFormats;
  TStream* FStream;
  ComPtr<IkuvCells> FCells;
  // Per column: what its number format shows (kShows... bits).
  std::vector<uint8_t> FColumnShows;
  // Custom FORMAT records the columns take (164 on), then those of the value kinds.
  Word FCustomFormats = 0;
  Word FKindFormats[vkKinds] = {};  // the format index of each kind; 0 until used
  std::vector<TValueKind> FKindOrder;  // kinds in the order their formats were made
  // [column * vkKinds + kind]: the XF of such cells; 0 until decided.
  std::vector<Word> FValueXFs;
  struct TValueXF {
    Integer Column;  // -1 in a table without columns
    Word Format;
  };
  std::vector<TValueXF> FExtraXFs;  // XF FFirstExtraXF + i
  Word FFirstExtraXF = 0;
  // Texts too long for a LABEL record, in the order of their LABELSST cells.
  std::vector<WideString> FSharedStrings;
};
