// The cells model: the neutral table of variant values in which tabular data travels between
// controls and data formats, and the link that carries one hyperlink.
//
// Consumers ask for the richest interface they can use (IkuvHeadedCells, IkuvColumnarCells,
// IkuvCells) and degrade when it is missing; producers create the class that carries what they
// know, fill it through the class and hand it on as an interface. Objects are reference counted
// and used on the main thread only; no call re-enters.
#pragma once

#include <cassert>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "com/unknown.h"
#include "rtl/types.h"
#include "rtl/variant.h"

class TFont;

using TkuvVarArr = std::vector<Variant>;
using TkuvVarArrArr = std::vector<TkuvVarArr>;
using TkuvStrArr = std::vector<String>;
using TkuvAlignArr = std::vector<TAlignment>;
using TkuvIntArr = std::vector<Integer>;

struct IkuvCells : IUnknown {
  using InterfaceParent = IUnknown;
  static constexpr TGUID IID = MakeGUID("{6A39BB04-FCA7-489C-A2D2-59C5C44E12D7}");

  virtual Integer ColCount() = 0;
  virtual Integer RowCount() = 0;
  virtual Variant GetValue(Integer Col, Integer Row) = 0;
  virtual void SetValue(Integer Col, Integer Row, const Variant& Value) = 0;
  virtual void DeleteRow(Integer Row) = 0;

 protected:
  ~IkuvCells() = default;
};

struct IkuvPropCells : IkuvCells {
  using InterfaceParent = IkuvCells;
  static constexpr TGUID IID = MakeGUID("{F88E5CB7-9BC3-4AF2-BE1F-7841DCBAC8EF}");

  virtual Variant GetProperty(const String& Name) = 0;
  virtual void SetProperty(const String& Name, const Variant& Value) = 0;

 protected:
  ~IkuvPropCells() = default;
};

// Column layout; independent of properties (derives from IkuvCells, not IkuvPropCells).
struct IkuvColumnarCells : IkuvCells {
  using InterfaceParent = IkuvCells;
  static constexpr TGUID IID = MakeGUID("{35B661E7-F268-4F80-9E65-848F00B6B9A4}");

  virtual TAlignment GetAlignment(Integer Col) = 0;
  virtual Variant GetDisplayFormat(Integer Col, const String& DisplayStyle) = 0;
  // The table's font; it belongs to the cells object and is never freed by the caller.
  virtual TFont* GetFont() = 0;
  virtual Integer GetWidth(Integer Col) = 0;

 protected:
  ~IkuvColumnarCells() = default;
};

struct IkuvHeadedCells : IkuvColumnarCells {
  using InterfaceParent = IkuvColumnarCells;
  static constexpr TGUID IID = MakeGUID("{822B7E09-79B3-489A-8725-C73A74652FD8}");

  virtual String GetTitle(Integer Col) = 0;

 protected:
  ~IkuvHeadedCells() = default;
};

struct IkuvLink : IUnknown {
  using InterfaceParent = IUnknown;
  static constexpr TGUID IID = MakeGUID("{E907043C-495B-4428-994F-66BFF09B7FA8}");

  virtual String GetAnchor() = 0;
  virtual String GetText() = 0;

 protected:
  ~IkuvLink() = default;
};

// Names compared without regard to case under the user's locale, as the library's string list
// does; the first spelling added is kept. Index is the position of a name in order of adding.
class TkuvNameList {
 public:
  int IndexOf(const String& name) const;
  // Index of name, adding it at the end when it is new.
  int Add(const String& name);
  int Count() const { return static_cast<int>(names_.size()); }
  const String& operator[](int i) const { return names_[static_cast<size_t>(i)]; }

 private:
  std::vector<String> names_;
};

// Bare values and named properties. Values live in one allocation of ColCount x initial
// RowCount variants, column by column; logical rows reach physical rows through a row map, so
// deleting a row moves no values. The map's live part starts at FRowFirst: deleting a row moves
// the shorter side of the map, so that consuming rows from the top costs nothing per row.
class TkuvCells : public TInterfaced<IkuvPropCells> {
 public:
  TkuvCells(Integer ColCount, Integer RowCount);
  ~TkuvCells() override;
  TkuvCells(const TkuvCells&) = delete;
  TkuvCells& operator=(const TkuvCells&) = delete;

  Integer ColCount() override { return FColCount; }
  Integer RowCount() override { return static_cast<Integer>(FRowMap.size() - FRowFirst); }
  Variant GetValue(Integer Col, Integer Row) override;
  void SetValue(Integer Col, Integer Row, const Variant& Value) override;
  void DeleteRow(Integer Row) override;
  Variant GetProperty(const String& Name) override;
  void SetProperty(const String& Name, const Variant& Value) override;

  // The property names, in order of first setting; created empty on first call.
  const TkuvNameList& PropertyNames();
  // Exchanges the rows (their values) of this table and Other, which must have as many
  // columns, without copying a value: for a table built to replace another, as one with more
  // layout made from a bare one. Properties and layout stay where they are.
  void SwapRows(TkuvCells& Other);
  // The physical row of logical row Row.
  Integer CellsRow(Integer Row) const { return FRowMap[FRowFirst + static_cast<size_t>(Row)]; }
  // Raises the invalid-coordinate error unless (Col, Row) is in the table; inline because
  // readers and renderers check every cell.
  void CheckCoords(Integer Col, Integer Row) {
    if (Col >= 0 && Col < FColCount && Row >= 0 && static_cast<size_t>(Row) < FRowMap.size() - FRowFirst) return;
    CheckCoords(Col, Row, ColCount(), RowCount());
  }
  // Raises the invalid-coordinate error unless 0 <= Col < ColCount and 0 <= Row < RowCount.
  static void CheckCoords(Integer Col, Integer Row, Integer ColCount, Integer RowCount);

  // The object as IkuvCells or IUnknown (unambiguous in the derived classes too).
  IkuvCells* AsCells() { return static_cast<IkuvPropCells*>(this); }
  IUnknown* AsUnknown() { return TInterfaced<IkuvPropCells>::AsUnknown(); }

  // The values of column Col by physical row (see CellsRow), for renderers that read every
  // cell of a row: Col must lie in the table.
  const Variant* ColumnValues(Integer Col) const {
    return FValues + static_cast<size_t>(Col) * FPhysicalRows;
  }

  // The stored value at (Col, Row) without a copy (a stored varNull is returned as it is);
  // for renderers that read every cell once.
  const Variant& ValueRef(Integer Col, Integer Row) {
    CheckCoords(Col, Row);
    return Cell(Col, Row);
  }

  // Stores Value at (Col, Row) without copying it; for readers that build values in place.
  void MoveValue(Integer Col, Integer Row, Variant&& Value) {
    CheckCoords(Col, Row);
    Cell(Col, Row) = std::move(Value);
  }
  // The same for a cell that holds nothing yet (a fresh table being filled once): the cell is
  // written without being read first, which saves a wait on memory per cell.
  void MoveNewValue(Integer Col, Integer Row, Variant&& Value) {
    CheckCoords(Col, Row);
    new (&Cell(Col, Row)) Variant(std::move(Value));
  }

  // Fills a table made for it (every cell still empty) where a cell may be written more than
  // once, as a reader of records in any order does: a cell's first value is written without
  // reading the cell, a later one replaces what it holds. Nothing else writes the table while
  // the filler is in use.
  class TFiller {
   public:
    explicit TFiller(TkuvCells& Cells)
        : FCells(Cells),
          FCols(static_cast<size_t>(Cells.FColCount)),
          FRows(Cells.FRowMap.size() - Cells.FRowFirst),
          FWritten((FCols * FRows + 63) / 64) {}
    // Stores Value at (Col, Row); raises the invalid-coordinate error outside the table.
    void Store(Integer Col, Integer Row, Variant&& Value) {
      if (static_cast<size_t>(Col) >= FCols || static_cast<size_t>(Row) >= FRows)
        CheckCoords(Col, Row, static_cast<Integer>(FCols), static_cast<Integer>(FRows));
      StoreInside(Col, Row, std::move(Value));
    }
    // Store for a reader that has checked (Col, Row) against the table's size itself.
    void StoreInside(Integer Col, Integer Row, Variant&& Value) {
      assert(static_cast<size_t>(Col) < FCols && static_cast<size_t>(Row) < FRows);
      const size_t i = static_cast<size_t>(Col) * FRows + static_cast<size_t>(Row);
      uint64_t& word = FWritten[i / 64];
      const uint64_t bit = uint64_t{1} << (i % 64);
      if (word & bit) {
        FCells.Cell(Col, Row) = std::move(Value);
      } else {
        word |= bit;
        new (&FCells.Cell(Col, Row)) Variant(std::move(Value));
      }
    }

   private:
    TkuvCells& FCells;
    size_t FCols;
    size_t FRows;
    std::vector<uint64_t> FWritten;  // a bit per cell, column by column: written yet
  };

 protected:
  Variant& Cell(Integer Col, Integer Row) {
    return FValues[static_cast<size_t>(Col) * FPhysicalRows + static_cast<size_t>(CellsRow(Row))];
  }

 private:
  Variant* FValues = nullptr;  // [column * physical rows + physical row], from Variant::NewArray
  size_t FPhysicalRows = 0;
  Integer FColCount;
  TkuvVarArr FPropertyValues;
  std::unique_ptr<TkuvNameList> FPropertyNames;
  std::vector<Integer> FRowMap;
  size_t FRowFirst = 0;  // FRowMap[FRowFirst] is logical row 0
};

// Cells with column layout: alignment, width, display formats per style, and the table's font.
// Attributes are allocated when a producer first sets them.
class TkuvColumnarCells : public TkuvCells, public IkuvColumnarCells {
 public:
  TkuvColumnarCells(Integer ColCount, Integer RowCount);
  ~TkuvColumnarCells() override;

  HRESULT QueryInterface(const TGUID& iid, void** object) override;
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }

  Integer ColCount() override { return TkuvCells::ColCount(); }
  Integer RowCount() override { return TkuvCells::RowCount(); }
  Variant GetValue(Integer Col, Integer Row) override { return TkuvCells::GetValue(Col, Row); }
  void SetValue(Integer Col, Integer Row, const Variant& Value) override {
    TkuvCells::SetValue(Col, Row, Value);
  }
  void DeleteRow(Integer Row) override { TkuvCells::DeleteRow(Row); }

  TAlignment GetAlignment(Integer Col) override;
  Variant GetDisplayFormat(Integer Col, const String& DisplayStyle) override;
  TFont* GetFont() override;
  Integer GetWidth(Integer Col) override;

  void SetAlignment(Integer Col, TAlignment Value);
  void SetDisplayFormat(Integer Col, const String& DisplayStyle, const Variant& Value);
  // Copies the attributes of Font; the argument stays the caller's.
  void SetFont(const TFont* Font);
  void SetWidth(Integer Col, Integer Value);
  // The display-style names, in order of first use; created empty on first call.
  const TkuvNameList& DisplayStyles();

  // True when Index lies outside Arr (an array never allocated is empty).
  template <class Arr>
  static bool DefaultValue(Integer Index, const Arr& Values) {
    return Values.empty() || Index < 0 || static_cast<size_t>(Index) >= Values.size();
  }

  IUnknown* AsUnknown() { return TkuvCells::AsUnknown(); }
  IkuvColumnarCells* AsColumnar() { return this; }

 private:
  TkuvAlignArr FAlignments;
  TkuvVarArrArr FDisplayFormats;  // [column][style index]
  std::unique_ptr<TkuvNameList> FDisplayStyles;
  std::unique_ptr<TFont> FFont;
  TkuvIntArr FWidths;
};

// Columnar cells with a title per column.
class TkuvHeadedCells : public TkuvColumnarCells, public IkuvHeadedCells {
 public:
  using TkuvColumnarCells::TkuvColumnarCells;

  HRESULT QueryInterface(const TGUID& iid, void** object) override;
  ULONG AddRef() override { return DoAddRef(); }
  ULONG Release() override { return DoRelease(); }

  Integer ColCount() override { return TkuvCells::ColCount(); }
  Integer RowCount() override { return TkuvCells::RowCount(); }
  Variant GetValue(Integer Col, Integer Row) override { return TkuvCells::GetValue(Col, Row); }
  void SetValue(Integer Col, Integer Row, const Variant& Value) override {
    TkuvCells::SetValue(Col, Row, Value);
  }
  void DeleteRow(Integer Row) override { TkuvCells::DeleteRow(Row); }
  TAlignment GetAlignment(Integer Col) override { return TkuvColumnarCells::GetAlignment(Col); }
  Variant GetDisplayFormat(Integer Col, const String& DisplayStyle) override {
    return TkuvColumnarCells::GetDisplayFormat(Col, DisplayStyle);
  }
  TFont* GetFont() override { return TkuvColumnarCells::GetFont(); }
  Integer GetWidth(Integer Col) override { return TkuvColumnarCells::GetWidth(Col); }

  String GetTitle(Integer Col) override;
  void SetTitle(Integer Col, const String& Value);

  IkuvHeadedCells* AsHeaded() { return this; }
  IkuvColumnarCells* AsColumnar() { return TkuvColumnarCells::AsColumnar(); }

 private:
  TkuvStrArr FTitles;
};

// One hyperlink: its target and the text shown for it.
class TkuvLink : public TInterfaced<IkuvLink> {
 public:
  TkuvLink() = default;
  String GetAnchor() override { return FAnchor; }
  String GetText() override { return FText; }
  void SetAnchor(const String& Value) { FAnchor = Value; }
  void SetText(const String& Value) { FText = Value; }

 private:
  String FAnchor;
  String FText;
};

// True exactly for a 1 x 1 table, which text, rich text and spreadsheet output treat specially.
bool SingleCell(IkuvCells* Cells);
inline bool SingleCell(const ComPtr<IkuvCells>& Cells) { return SingleCell(Cells.get()); }

// The invalid-coordinate message of the runtime package.
extern const char* const SInvalidCoordinate;
