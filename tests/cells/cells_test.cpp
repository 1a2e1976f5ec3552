/*
 * Exercises the cell-table model through its COM-style interfaces. It covers which interfaces each
 * of the three table classes answers, reference-counted lifetime and value storage. It also covers
 * row deletion through a logical-to-physical row map, row swapping between tables, and the bulk
 * filler. The rest checks per-column attributes, fonts, named properties, display formats,
 * single-cell detection and the link object. Tables are created with new and handed at once to a
 * ComPtr, which keeps them alive for the test. Coordinate errors are checked through
 * RaisesCoordError, which compares both the exact class name and the message built by CoordMsg.
 */
#include "cells/cells.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "rtl/exceptions.h"
#include "vcl/graphics.h"

namespace {

// Runs f and checks that it raises the general Exception (not a subclass) with message msg.
template <class F>
::testing::AssertionResult RaisesCoordError(F f, const String& msg) {
  // f takes no arguments; an exception not derived from Exception is not caught here and so fails
  // the test on its own.
  try {
    f();
  } catch (const Exception& e) {
    // The class name is compared as a string so that a subclass, though caught by this handler,
    // still fails the check.
    if (String(e.ClassName()) != "Exception")
      return ::testing::AssertionFailure() << "raised " << e.ClassName() << ": " << e.Message();
    if (e.Message() != msg)
      return ::testing::AssertionFailure() << "message \"" << e.Message() << "\", expected \"" << msg << "\"";
    return ::testing::AssertionSuccess();
  }
  // Reached only when f returned normally.
  return ::testing::AssertionFailure() << "nothing raised, expected \"" << msg << "\"";
}

// Builds the expected text from column, row and the counts the table reports; for example
// CoordMsg(3, 0, 3, 2) gives "Invalid coordinate, Col=3, Row=0, ColCount=3, RowCount=2".
String CoordMsg(int c, int r, int cc, int rc) {
  return "Invalid coordinate, Col=" + std::to_string(c) + ", Row=" + std::to_string(r) +
         ", ColCount=" + std::to_string(cc) + ", RowCount=" + std::to_string(rc);
}

// Pins each interface identifier to a fixed string, so a changed identifier fails here.
TEST(CellsModel, InterfacesCarryTheirGuids) {
  EXPECT_EQ(GUIDToString(IkuvCells::IID), "{6A39BB04-FCA7-489C-A2D2-59C5C44E12D7}");
  EXPECT_EQ(GUIDToString(IkuvPropCells::IID), "{F88E5CB7-9BC3-4AF2-BE1F-7841DCBAC8EF}");
  EXPECT_EQ(GUIDToString(IkuvColumnarCells::IID), "{35B661E7-F268-4F80-9E65-848F00B6B9A4}");
  EXPECT_EQ(GUIDToString(IkuvHeadedCells::IID), "{822B7E09-79B3-489A-8725-C73A74652FD8}");
  EXPECT_EQ(GUIDToString(IkuvLink::IID), "{E907043C-495B-4428-994F-66BFF09B7FA8}");
}

// Each row names a class and the three optional interfaces it must or must not answer; all three
// must answer the plain cells interface and none the link interface.
TEST(CellsModel, EachClassAnswersOnlyItsInterfaces) {
  struct Row {
    const char* name;
    IUnknown* object;
    bool prop, columnar, headed;
  } rows[] = {
      {"TkuvCells", (new TkuvCells(2, 2))->AsUnknown(), true, false, false},
      {"TkuvColumnarCells", (new TkuvColumnarCells(2, 2))->AsUnknown(), true, true, false},
      {"TkuvHeadedCells", (new TkuvHeadedCells(2, 2))->AsUnknown(), true, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Keeps the object alive for this loop iteration.
    ComPtr<IUnknown> unk(row.object);
    ComPtr<IkuvCells> cells = unk.As<IkuvCells>();
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->ColCount(), 2);
    // As yields an empty ComPtr when the interface is not answered, and the bool conversion turns
    // that into the expected flag.
    EXPECT_EQ(static_cast<bool>(unk.As<IkuvPropCells>()), row.prop);
    EXPECT_EQ(static_cast<bool>(unk.As<IkuvColumnarCells>()), row.columnar);
    EXPECT_EQ(static_cast<bool>(unk.As<IkuvHeadedCells>()), row.headed);
    EXPECT_FALSE(unk.As<IkuvLink>());
    // Every interface leads back to the same identity.
    EXPECT_EQ(cells.As<IUnknown>().get(), unk.get());
    // Headed tables are also checked from the headed interface, which must reach both the shared
    // identity and the property interface.
    if (row.headed) {
      ComPtr<IkuvHeadedCells> h = unk.As<IkuvHeadedCells>();
      EXPECT_EQ(h->RowCount(), 2);
      EXPECT_EQ(h.As<IUnknown>().get(), unk.get());
      EXPECT_TRUE(h.As<IkuvPropCells>());
    }
  }
}

// Adopting one interface and querying another gives two references; dropping one must leave the
// object usable through the other.
TEST(CellsModel, ObjectLivesAsLongAsAReference) {
  auto* cells = new TkuvColumnarCells(1, 1);
  ComPtr<IkuvColumnarCells> col(cells->AsColumnar());
  ComPtr<IkuvCells> plain = col.As<IkuvCells>();
  // The raw pointer is only valid here because plain still holds a reference.
  EXPECT_EQ(cells->RefCount(), 2);
  col = nullptr;
  EXPECT_EQ(cells->RefCount(), 1);
  plain->SetValue(0, 0, Variant(int32_t(4)));
  EXPECT_EQ(plain->GetValue(0, 0), Variant(int32_t(4)));
}

// A zero column count makes the row count read as zero too (0x5 reads as 0x0), while zero rows
// with three columns keeps the columns.
TEST(CellsModel, CreateCounts) {
  struct {
    int cols, rows, expCols, expRows;
  } cases[] = {{3, 0, 3, 0}, {0, 5, 0, 0}, {2, 3, 2, 3}, {1, 1, 1, 1}};
  for (auto c : cases) {
    ComPtr<IkuvCells> cells((new TkuvCells(c.cols, c.rows))->AsCells());
    EXPECT_EQ(cells->ColCount(), c.expCols) << c.cols << "x" << c.rows;
    EXPECT_EQ(cells->RowCount(), c.expRows) << c.cols << "x" << c.rows;
  }
}

// An untouched cell and a cell set to Null both read back as varEmpty; a stored string is a copy,
// so reassigning the source Variant leaves the cell as it was.
TEST(CellsModel, ValuesAreCopiesAndNullReadsAsUnassigned) {
  auto* obj = new TkuvCells(2, 2);
  ComPtr<IkuvCells> cells(obj->AsCells());
  EXPECT_EQ(cells->GetValue(1, 1).VType(), varEmpty);
  cells->SetValue(0, 0, Variant::Null());
  EXPECT_EQ(cells->GetValue(0, 0).VType(), varEmpty);
  Variant s("abc");
  cells->SetValue(1, 0, s);
  s = Variant("changed");
  EXPECT_EQ(cells->GetValue(1, 0).AsString(), "abc");
  cells->SetValue(0, 1, Variant(2.5));
  EXPECT_EQ(cells->GetValue(0, 1).VType(), varDouble);
  EXPECT_EQ(cells->GetValue(0, 1).AsDouble(), 2.5);
}

// Each cell holds its row letter and column digit, e.g. row 2 column 1 holds "c1", so a moved
// value shows which row it came from.
TEST(CellsModel, DeleteRowMovesLaterRowsUp) {
  auto* obj = new TkuvCells(2, 4);
  ComPtr<IkuvCells> cells(obj->AsCells());
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 2; ++c) cells->SetValue(c, r, Variant(String(1, char('a' + r)) + char('0' + c)));
  cells->DeleteRow(1);
  EXPECT_EQ(cells->RowCount(), 3);
  EXPECT_EQ(cells->GetValue(0, 1).AsString(), "c0");
  EXPECT_EQ(cells->GetValue(1, 1).AsString(), "c1");
  EXPECT_EQ(cells->GetValue(1, 2).AsString(), "d1");
  // Physical rows stay where they were: logical row 1 now lives in physical row 2.
  EXPECT_EQ(obj->CellsRow(0), 0);
  // CellsRow maps a logical row to its physical storage row; after deleting logical row 1 the map
  // reads 0, 2, 3.
  EXPECT_EQ(obj->CellsRow(1), 2);
  EXPECT_EQ(obj->CellsRow(2), 3);
  // The message reports the logical row count after the deletion, 3, not the four physical rows.
  EXPECT_TRUE(RaisesCoordError([&] { cells->GetValue(0, 3); }, CoordMsg(0, 3, 2, 3)));
  // Logical row 2 is physical row 3 ("d"), then logical 0 is physical 0 ("a"); only physical row 2
  // is left, so its first cell reads "c0".
  cells->DeleteRow(2);
  cells->DeleteRow(0);
  EXPECT_EQ(cells->RowCount(), 1);
  EXPECT_EQ(cells->GetValue(0, 0).AsString(), "c0");
}

// Rows deleted from the top, the middle and the end, against a plain list of what must remain;
TEST(CellsModel, SwapRowsExchangesValuesAndDeletedRowsWithoutLayout) {
  // A bare table with a deleted row (its row map no longer the identity) gives its rows to a
  // columnar table made without rows; the layout stays with the columnar one.
  auto* bare = new TkuvCells(2, 3);
  // The raw pointers are used for the calls while the ComPtrs keep both tables alive.
  ComPtr<IkuvCells> keepBare(bare->AsCells());
  // Long texts in column 1 are checked after the swap to show whole values move, not only
  // one-letter ones.
  const String longText(40, 'L');
  for (int r = 0; r < 3; ++r) {
    bare->SetValue(0, r, Variant(String(1, char('a' + r))));
    bare->SetValue(1, r, Variant(longText + char('0' + r)));
  }
  // After this, the bare table's logical rows 0 and 1 are its physical rows 1 and 2, holding "b"
  // and "c".
  bare->DeleteRow(0);
  auto* columnar = new TkuvColumnarCells(2, 0);
  ComPtr<IkuvColumnarCells> keepColumnar(columnar->AsColumnar());
  // The width is set before the swap so the test can show that the layout stays with the receiving
  // table.
  columnar->SetWidth(1, 77);
  // The swap moves the values together with the deleted-row state: the columnar table now sees two
  // rows starting at "b", and the bare table is left with none.
  columnar->SwapRows(*bare);
  EXPECT_EQ(bare->RowCount(), 0);
  ASSERT_EQ(columnar->RowCount(), 2);
  EXPECT_EQ(columnar->GetValue(0, 0).AsString(), "b");
  EXPECT_EQ(columnar->GetValue(1, 1).AsString(), longText + "2");
  EXPECT_EQ(columnar->GetWidth(1), 77);
  // The deletion uses the row map that came with the rows: logical 0 is "b", so "c" moves up.
  columnar->DeleteRow(0);
  EXPECT_EQ(columnar->GetValue(0, 0).AsString(), "c");
  auto* three = new TkuvCells(3, 1);
  ComPtr<IkuvCells> keepThree(three->AsCells());
  // A three-column table cannot swap rows with a two-column one, and the refused call must leave
  // the columnar table's single row in place.
  EXPECT_THROW(three->SwapRows(*columnar), Exception);
  EXPECT_EQ(columnar->RowCount(), 1);
}

// a value written after the deletions lands in the row it names.
TEST(CellsModel, DeleteRowsAnywhereKeepsTheOthersInOrder) {
  // Nine rows give room to delete at the top (0 twice), in the middle (5, 2, 4) and at the top
  // again before row 1, leaving physical rows 3 and 6.
  constexpr int kRows = 9;
  auto* obj = new TkuvCells(2, kRows);
  ComPtr<IkuvCells> cells(obj->AsCells());
  std::vector<int> expected;
  for (int r = 0; r < kRows; ++r) {
    // Column 0 holds each row's original index, which is also its physical row, so expected tracks
    // both values and physical positions.
    cells->SetValue(0, r, Variant(r));
    expected.push_back(r);
  }
  for (int row : {0, 0, 5, 2, 4, 0, 1}) {
    cells->DeleteRow(row);
    // The plain vector has the same position erased as the table; after all seven deletions it
    // holds 3 and 6.
    expected.erase(expected.begin() + row);
    ASSERT_EQ(cells->RowCount(), static_cast<Integer>(expected.size()));
    for (size_t r = 0; r < expected.size(); ++r) EXPECT_EQ(cells->GetValue(0, static_cast<Integer>(r)).AsInteger(), expected[r]);
  }
  cells->SetValue(1, 1, Variant("x"));
  // Logical row 1 is physical row 6, so the write must land there.
  EXPECT_EQ(obj->CellsRow(1), expected[1]);
  EXPECT_EQ(cells->GetValue(1, 1).AsString(), "x");
  // Column 1 of logical row 0 (physical row 3) was never written and stays empty.
  EXPECT_TRUE(cells->GetValue(1, 0).IsEmpty());
  // With two rows left, row 2 is out of range and the message reports RowCount=2.
  EXPECT_TRUE(RaisesCoordError([&] { cells->GetValue(0, 2); }, CoordMsg(0, 2, 2, 2)));
}

// Cell accessors report the table's 3x2 size. The column-attribute setters report Row=0 and
// RowCount=1 whatever the table's rows. DeleteRow reports column 0 with the requested row.
TEST(CellsModel, InvalidCoordinateMessages) {
  auto* headed = new TkuvHeadedCells(3, 2);
  ComPtr<IkuvHeadedCells> keep(headed->AsHeaded());
  // With zero columns the table reports zero rows, so even row 0 is refused with ColCount=0,
  // RowCount=0.
  ComPtr<IkuvCells> empty((new TkuvCells(0, 5))->AsCells());
  struct {
    const char* what;
    std::function<void()> call;
    String msg;
  } cases[] = {
      {"GetValue col", [&] { headed->GetValue(3, 0); }, CoordMsg(3, 0, 3, 2)},
      {"GetValue negative row", [&] { headed->GetValue(0, -1); }, CoordMsg(0, -1, 3, 2)},
      {"SetValue row", [&] { headed->SetValue(1, 2, Variant()); }, CoordMsg(1, 2, 3, 2)},
      {"CheckCoords", [&] { headed->CheckCoords(-1, 0); }, CoordMsg(-1, 0, 3, 2)},
      {"DeleteRow", [&] { headed->DeleteRow(5); }, CoordMsg(0, 5, 3, 2)},
      {"DeleteRow no columns", [&] { empty->DeleteRow(0); }, CoordMsg(0, 0, 0, 0)},
      {"SetAlignment", [&] { headed->SetAlignment(3, taCenter); }, CoordMsg(3, 0, 3, 1)},
      {"SetWidth", [&] { headed->SetWidth(7, 10); }, CoordMsg(7, 0, 3, 1)},
      {"SetTitle", [&] { headed->SetTitle(-2, "x"); }, CoordMsg(-2, 0, 3, 1)},
      {"SetDisplayFormat", [&] { headed->SetDisplayFormat(4, "Text", Variant("0.0")); }, CoordMsg(4, 0, 3, 1)},
  };
  // c.what names the failing entry in the test output.
  for (auto& c : cases) EXPECT_TRUE(RaisesCoordError(c.call, c.msg)) << c.what;
}

// The values are read back only after the inner block ends, once the filler has been destroyed.
TEST(CellsModel, FillerWritesFirstValuesAndReplacesLaterOnes) {
  ComPtr<TkuvCells> cells = new TkuvCells(2, 70);  // more than one word of the filler's bitmap
  {
    TkuvCells::TFiller filler(*cells);
    // Stores go to rows 0 and 69, the two ends of the table.
    filler.Store(1, 69, Variant("first"));
    filler.Store(0, 0, Variant(1.5));
    // Texts replaced by texts and numbers (the sanitizers see a replaced text never released).
    filler.Store(1, 69, Variant("second"));
    filler.Store(0, 0, Variant("text"));
    // Cell (0,0) held a double and then a text before ending as the integer 7, so the last store
    // wins whatever the types.
    filler.Store(0, 0, Variant(int32_t{7}));
    filler.Store(1, 5, Variant(true));
    // Column 2 and row -1 are refused with the table's full 2x70 size in the message.
    EXPECT_TRUE(RaisesCoordError([&] { filler.Store(2, 0, Variant(1)); }, CoordMsg(2, 0, 2, 70)));
    EXPECT_TRUE(RaisesCoordError([&] { filler.Store(0, -1, Variant(1)); }, CoordMsg(0, -1, 2, 70)));
  }
  EXPECT_EQ(VarAsInteger(cells->GetValue(0, 0)), 7);
  EXPECT_EQ(VarToStr(cells->GetValue(1, 69)), "second");
  EXPECT_TRUE(cells->GetValue(1, 5).AsBoolean());
  // Cells never stored stay empty.
  EXPECT_TRUE(cells->GetValue(0, 69).IsEmpty());
  EXPECT_TRUE(cells->GetValue(1, 0).IsEmpty());
}

// Before any width is set every column, even out-of-range 7, reads the default 32.
TEST(CellsModel, AttributeDefaultsBeforeAndAfterAllocation) {
  auto* cells = new TkuvHeadedCells(3, 1);
  ComPtr<IkuvHeadedCells> keep(cells->AsHeaded());
  EXPECT_EQ(cells->GetWidth(0), 32);
  EXPECT_EQ(cells->GetWidth(7), 32);
  EXPECT_EQ(cells->GetAlignment(1), taLeftJustify);
  EXPECT_EQ(cells->GetTitle(2), "");
  cells->SetWidth(0, 50);
  EXPECT_EQ(cells->GetWidth(0), 50);
  // Once a width has been set, an unset in-range column reads 0 instead of 32, while out-of-range
  // columns still read 32.
  EXPECT_EQ(cells->GetWidth(1), 0);
  EXPECT_EQ(cells->GetWidth(5), 32);
  // A negative column reads the default instead of raising.
  EXPECT_EQ(cells->GetWidth(-1), 32);
  cells->SetAlignment(2, taRightJustify);
  EXPECT_EQ(cells->GetAlignment(2), taRightJustify);
  EXPECT_EQ(cells->GetAlignment(0), taLeftJustify);
  // Alignment defaults to left-justified for unset and out-of-range columns alike.
  EXPECT_EQ(cells->GetAlignment(9), taLeftJustify);
  cells->SetTitle(1, "Price");
  EXPECT_EQ(cells->GetTitle(1), "Price");
  EXPECT_EQ(cells->GetTitle(0), "");
  EXPECT_EQ(cells->GetTitle(3), "");
}

// GetFont returns the same font object on every call, and SetFont copies the name, size and
// charset.
TEST(CellsModel, FontIsCreatedWithDefaultsAndCopiedOnSet) {
  auto* cells = new TkuvColumnarCells(1, 1);
  ComPtr<IkuvColumnarCells> keep(cells->AsColumnar());
  // The font exists on the first GetFont, with the name and size checked below.
  TFont* f = keep->GetFont();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f, keep->GetFont());
  EXPECT_EQ(f->Name(), "MS Sans Serif");
  EXPECT_EQ(f->Size(), 8);
  TFont mine;
  mine.SetName("Arial");
  mine.SetSize(10);
  mine.SetCharset(0);
  cells->SetFont(&mine);
  // The table's font was copied, so renaming the source afterwards leaves it unchanged.
  mine.SetName("Courier");
  EXPECT_EQ(keep->GetFont()->Name(), "Arial");
  EXPECT_EQ(keep->GetFont()->Size(), 10);
  EXPECT_EQ(keep->GetFont()->Charset(), 0);
}

// Property names match without regard to case: a later set under another spelling overwrites the
// value but keeps the first spelling in PropertyNames, which lists names in the order they were
// first set.
TEST(CellsModel, PropertiesCaseInsensitiveFirstSpellingKept) {
  auto* obj = new TkuvCells(1, 1);
  ComPtr<IkuvPropCells> cells(obj);
  EXPECT_EQ(cells->GetProperty("CompName").VType(), varEmpty);
  cells->SetProperty("CompName", Variant("X"));
  cells->SetProperty("FilePath", Variant(int32_t(3)));
  cells->SetProperty("compname", Variant("Y"));
  EXPECT_EQ(cells->GetProperty("COMPNAME").AsString(), "Y");
  EXPECT_EQ(cells->GetProperty("filepath").AsInteger(), 3);
  ASSERT_EQ(obj->PropertyNames().Count(), 2);
  EXPECT_EQ(obj->PropertyNames()[0], "CompName");
  EXPECT_EQ(obj->PropertyNames()[1], "FilePath");
}

// Formats are keyed by column and by style name, ignoring case; each new style is counted once in
// DisplayStyles, so Text and Biff8 give 2.
TEST(CellsModel, DisplayFormatsPerColumnAndStyle) {
  auto* cells = new TkuvColumnarCells(2, 1);
  ComPtr<IkuvColumnarCells> keep(cells->AsColumnar());
  EXPECT_EQ(keep->GetDisplayFormat(0, "Text").VType(), varEmpty);
  cells->SetDisplayFormat(0, "Text", Variant("0.00"));
  EXPECT_EQ(keep->GetDisplayFormat(1, "Text").VType(), varEmpty);
  EXPECT_EQ(keep->GetDisplayFormat(0, "TEXT").AsString(), "0.00");
  cells->SetDisplayFormat(1, "Biff8", Variant("#,##0"));
  EXPECT_EQ(keep->GetDisplayFormat(1, "biff8").AsString(), "#,##0");
  EXPECT_EQ(keep->GetDisplayFormat(0, "Text").AsString(), "0.00");
  EXPECT_EQ(keep->GetDisplayFormat(0, "Biff8").VType(), varEmpty);
  EXPECT_EQ(cells->DisplayStyles().Count(), 2);
}

// A style added by a failing SetDisplayFormat stays registered although its format was not stored.
TEST(CellsModel, FailedDisplayFormatLeavesStyleRegistered) {
  auto* cells = new TkuvColumnarCells(2, 1);
  ComPtr<IkuvColumnarCells> keep(cells->AsColumnar());
  cells->SetDisplayFormat(0, "Text", Variant("0"));
  // The message reports Row=1 and RowCount=2: the new style's index and the style count once Biff8
  // is registered.
  EXPECT_TRUE(RaisesCoordError([&] { cells->SetDisplayFormat(2, "Biff8", Variant("0")); }, CoordMsg(2, 1, 2, 2)));
  EXPECT_EQ(cells->DisplayStyles().Count(), 2);
  // The table still has one style per column, so reading the new style reports the table's size.
  EXPECT_TRUE(RaisesCoordError([&] { keep->GetDisplayFormat(0, "Biff8"); }, CoordMsg(0, 1, 2, 1)));
  // A new style on a table that never had display formats.
  auto* fresh = new TkuvColumnarCells(2, 1);
  ComPtr<IkuvColumnarCells> keep2(fresh->AsColumnar());
  // On a table with no display formats, a failed first set registers the style but leaves no
  // format table. A later read therefore reports ColCount=0 and RowCount=0.
  EXPECT_THROW(fresh->SetDisplayFormat(5, "Text", Variant("0")), Exception);
  EXPECT_TRUE(RaisesCoordError([&] { keep2->GetDisplayFormat(1, "Text"); }, CoordMsg(1, 0, 0, 0)));
}

// SingleCell is true only for exactly one column and one logical row.
TEST(CellsModel, SingleCellOnlyForOneByOne) {
  struct {
    int cols, rows;
    bool single;
  } cases[] = {{1, 1, true}, {1, 0, false}, {1, 2, false}, {2, 1, false}, {0, 0, false}};
  for (auto c : cases) {
    ComPtr<IkuvCells> cells((new TkuvCells(c.cols, c.rows))->AsCells());
    EXPECT_EQ(SingleCell(cells), c.single) << c.cols << "x" << c.rows;
  }
  auto* cells = new TkuvCells(1, 2);
  ComPtr<IkuvCells> keep(cells->AsCells());
  cells->DeleteRow(0);
  // SingleCell counts logical rows, so a 1x2 table with one row deleted is a single cell.
  EXPECT_TRUE(SingleCell(keep));
}

// A link starts with an empty anchor and text and does not answer the cells interface.
TEST(CellsModel, Link) {
  auto* link = new TkuvLink;
  ComPtr<IkuvLink> keep(link);
  EXPECT_EQ(keep->GetAnchor(), "");
  EXPECT_EQ(keep->GetText(), "");
  link->SetAnchor("http://example.org/");
  link->SetText("Example");
  // Anchor and text are stored separately and read back unchanged.
  EXPECT_EQ(keep->GetAnchor(), "http://example.org/");
  EXPECT_EQ(keep->GetText(), "Example");
  EXPECT_FALSE(keep.As<IkuvCells>());
}

}  // namespace
