// The private "KuvCells" format: the wrapper's component stream, TkuvInCells and TkuvOutCells
// over global memory, damaged blocks from other programs, and the text conversions.
#include "cells/cells_format.h"

#include <gtest/gtest.h>

#include <cstring>

#include "cells/cells_stream.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "ole/global_memory.h"
#include "rtl/exceptions.h"
#include "support/peak_memory.h"
#include "vcl/filer.h"
#include "vcl/graphics.h"

namespace {

// Writes the cells through WriteCellsStream and returns exactly Size() bytes, so tests compare or
// slice the whole component stream, signature included.
std::string StreamBytes(const ComPtr<IUnknown>& cells) {
  TMemoryStream s;
  WriteCellsStream(&s, cells);
  return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Rewinds the input before ObjectBinaryToText; without SetPosition(0) the converter would start at
// the end of what was just written and see nothing. Tests search the resulting text for property
// names and values.
std::string TextForm(const std::string& binary) {
  TMemoryStream in, out;
  in.WriteBuffer(binary.data(), static_cast<int64_t>(binary.size()));
  in.SetPosition(0);
  ObjectBinaryToText(&in, &out);
  return std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
}

// Inverse of TextForm: a test edits the text form of a good stream and turns it back into bytes,
// so each damaged case differs from a valid stream in one chosen property only.
std::string BinaryForm(const std::string& text) {
  TMemoryStream in, out;
  in.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  in.SetPosition(0);
  ObjectTextToBinary(&in, &out);
  return std::string(static_cast<const char*>(out.Memory()), static_cast<size_t>(out.Size()));
}

// Tests read an empty ComPtr from this as "no cells" and an EReadError as a damaged stream.
ComPtr<IkuvCells> ReadBack(const std::string& bytes) { return ReadCellsStream(bytes.data(), bytes.size()); }

// Builds a 3x2 headed table that touches every kind of content: a bold font, two of three titles,
// one width, two non-default alignments, string, double, boolean, null, currency and empty-string
// values, and a property. keep takes a reference right after new, so the object lives through the
// setters and the caller holds it.
ComPtr<IUnknown> HeadedSample() {
  auto* cells = new TkuvHeadedCells(3, 2);
  ComPtr<IUnknown> keep(cells->AsUnknown());
  TFont font;
  font.SetName("Arial");
  font.SetSize(10);
  font.SetCharset(0);
  font.SetStyle(TFontStyles{fsBold});
  cells->SetFont(&font);
  cells->SetTitle(0, "Name");
  cells->SetTitle(2, "Note");
  cells->SetWidth(1, 100);
  cells->SetAlignment(1, taRightJustify);
  cells->SetAlignment(2, taCenter);
  cells->SetValue(0, 0, Variant("Apple"));
  cells->SetValue(1, 0, Variant(1.5));
  cells->SetValue(2, 0, Variant(true));
  cells->SetValue(0, 1, Variant::Null());
  cells->SetValue(1, 1, Variant(Currency{12345}));
  cells->SetValue(2, 1, Variant(""));
  cells->SetProperty("CompName", Variant("Source"));
  return keep;
}

TEST(CellsFormat, HeadedCellsRoundTripWithEverything) {
  ComPtr<IkuvCells> back = ReadBack(StreamBytes(HeadedSample()));
  ComPtr<IkuvHeadedCells> headed = back.As<IkuvHeadedCells>();
  ASSERT_TRUE(headed);
  ASSERT_EQ(headed->ColCount(), 3);
  ASSERT_EQ(headed->RowCount(), 2);
  EXPECT_EQ(headed->GetValue(0, 0).AsString(), "Apple");
  EXPECT_EQ(headed->GetValue(1, 0), Variant(1.5));
  EXPECT_EQ(headed->GetValue(2, 0).VType(), varBoolean);
  // The null written at (0,1) comes back as empty, not as null.
  EXPECT_EQ(headed->GetValue(0, 1).VType(), varEmpty);
  EXPECT_EQ(headed->GetValue(1, 1).AsCurrency().Scaled, 12345);
  // An empty string keeps its string type instead of turning into empty.
  EXPECT_EQ(headed->GetValue(2, 1).VType(), varString);
  EXPECT_EQ(headed->GetFont()->Name(), "Arial");
  EXPECT_EQ(headed->GetFont()->Size(), 10);
  EXPECT_EQ(headed->GetFont()->Charset(), 0);
  EXPECT_TRUE(headed->GetFont()->Style().Contains(fsBold));
  // Column 0 never got an alignment, so it reads back as left-justified.
  EXPECT_EQ(headed->GetAlignment(0), taLeftJustify);
  EXPECT_EQ(headed->GetAlignment(1), taRightJustify);
  EXPECT_EQ(headed->GetAlignment(2), taCenter);
  // Widths travel as read through GetWidth: 32 for columns never set before the first set.
  EXPECT_EQ(headed->GetWidth(0), 0);
  EXPECT_EQ(headed->GetWidth(1), 100);
  EXPECT_EQ(headed->GetTitle(0), "Name");
  // Column 1 had no title set and reads back as an empty string.
  EXPECT_EQ(headed->GetTitle(1), "");
  EXPECT_EQ(headed->GetTitle(2), "Note");
  // Properties are not carried.
  EXPECT_EQ(back.As<IkuvPropCells>()->GetProperty("CompName").VType(), varEmpty);
}

TEST(CellsFormat, EachClassCarriesWhatItHas) {
  auto* plain = new TkuvCells(2, 1);
  ComPtr<IUnknown> plainKeep(plain->AsUnknown());
  plain->SetValue(1, 0, Variant(int32_t(7)));
  auto* columnar = new TkuvColumnarCells(2, 1);
  ComPtr<IUnknown> columnarKeep(columnar->AsUnknown());
  columnar->SetWidth(0, 5);
  // Each class writes only the properties it has: plain cells have no font, alignments, widths or
  // titles, and columnar cells add all of these but titles. Reading back must give the same
  // interfaces the class offered.
  struct {
    const char* name;
    ComPtr<IUnknown> cells;
    bool columnar, headed;
    std::vector<const char*> present, absent;
  } cases[] = {
      {"plain", plainKeep, false, false, {"ColCount = 2", "Cells = {"}, {"Font.", "Alignments", "Widths", "Titles"}},
      {"columnar", columnarKeep, true, false, {"Font.Name", "Alignments = (", "Widths = ("}, {"Titles"}},
      {"headed", HeadedSample(), true, true, {"Font.Name = 'Arial'", "Titles = ("}, {}},
  };
  for (auto& c : cases) {
    std::string bytes = StreamBytes(c.cells);
    std::string text = TextForm(bytes);
    // On failure the message prints the whole text form, so the missing or stray property can be
    // seen in place.
    for (const char* p : c.present) EXPECT_NE(text.find(p), std::string::npos) << c.name << ": " << p << "\n" << text;
    for (const char* a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << c.name << ": " << a << "\n" << text;
    ComPtr<IkuvCells> back = ReadBack(bytes);
    ASSERT_TRUE(back) << c.name;
    EXPECT_EQ(static_cast<bool>(back.As<IkuvColumnarCells>()), c.columnar) << c.name;
    EXPECT_EQ(static_cast<bool>(back.As<IkuvHeadedCells>()), c.headed) << c.name;
  }
  // Beyond shape and interfaces, the one value and the one width set above must survive the round
  // trip.
  EXPECT_EQ(ReadBack(StreamBytes(plainKeep))->GetValue(1, 0), Variant(int32_t(7)));
  EXPECT_EQ(ReadBack(StreamBytes(columnarKeep)).As<IkuvColumnarCells>()->GetWidth(0), 5);
}

TEST(CellsFormat, StreamLayoutAndPropertyOrder) {
  std::string bytes = StreamBytes(HeadedSample());
  // Signature, class name, empty component name.
  EXPECT_EQ(bytes.substr(0, 22), std::string("TPF0\x10TkuvCellsWrapper\x00", 22));
  std::string text = TextForm(bytes);
  const char* order[] = {"ColCount = 3", "RowCount = 2", "Guid = '{822B7E09-79B3-489A-8725-C73A74652FD8}'",
                         "Font.Name", "Cells = {", "Alignments = (", "Widths = (", "Titles = ("};
  // Each search starts at the previous hit, so the properties must appear in exactly this order in
  // the text form.
  size_t at = 0;
  for (const char* p : order) {
    size_t found = text.find(p, at);
    ASSERT_NE(found, std::string::npos) << p << " after position " << at << "\n" << text;
    at = found;
  }
}

TEST(CellsFormat, EmptyTableRoundTrips) {
  auto* empty = new TkuvCells(0, 0);
  ComPtr<IUnknown> keep(empty->AsUnknown());
  std::string bytes = StreamBytes(keep);
  // Even with no columns and no rows, the Cells collection is still written.
  EXPECT_NE(TextForm(bytes).find("Cells = {"), std::string::npos);
  ComPtr<IkuvCells> back = ReadBack(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->ColCount(), 0);
  EXPECT_EQ(back->RowCount(), 0);
  // A plain TkuvCells must not come back as columnar.
  EXPECT_FALSE(back.As<IkuvColumnarCells>());
}

TEST(CellsFormat, UnknownGuidYieldsNoCells) {
  std::string text = TextForm(StreamBytes(HeadedSample()));
  size_t g = text.find("{822B7E09");
  // 38 is the length of a braced GUID, 36 characters plus two braces, so the replacement swaps the
  // GUID and nothing else. An unrecognized GUID gives an empty result rather than an exception.
  text.replace(g, 38, "{00000000-0000-0000-0000-000000000000}");
  EXPECT_FALSE(ReadBack(BinaryForm(text)));
  // The GUID is compared case-sensitively.
  text.replace(g, 38, "{822b7e09-79b3-489a-8725-c73a74652fd8}");
  EXPECT_FALSE(ReadBack(BinaryForm(text)));
}

TEST(CellsFormat, DamagedStreamsRaiseReadErrors) {
  const std::string good = StreamBytes(HeadedSample());
  const std::string text = TextForm(good);
  // Replaces the first occurrence of from; each from string must be present in the text form, or
  // find returns npos and replace throws.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return BinaryForm(t);
  };
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"truncated", good.substr(0, good.size() / 2)},
      {"no signature", good.substr(4)},
      {"empty", ""},
      {"other class", replaced("object TkuvCellsWrapper", "object TDataModule")},
      {"more rows than values", replaced("RowCount = 2", "RowCount = 3")},
      {"huge table", replaced("RowCount = 2", "RowCount = 2000000000")},
      {"negative count", replaced("ColCount = 3", "ColCount = -3")},
      {"unknown property", replaced("RowCount = 2", "RowCount = 2\n  Colour = 5")},
  };
  // Every case must raise EReadError specifically; returning null or throwing another type fails.
  for (auto& c : cases) EXPECT_THROW(ReadBack(c.bytes), EReadError) << c.name;
}

// Counts that the stream's bytes do not back cost nothing: a table of no rows and two billion
// columns (or rows) has no cells, but its titles, widths and alignments would.
TEST(CellsFormat, DeclaredCountsCostOnlyWhatTheStreamHolds) {
  const std::string text = TextForm(StreamBytes(HeadedSample()));
  auto resized = [&](const std::string& cols, const std::string& rows) {
    std::string t = text;
    t.replace(t.find("ColCount = 3"), 12, "ColCount = " + cols);
    t.replace(t.find("RowCount = 2"), 12, "RowCount = " + rows);
    // Swaps the Cells collection, from "Cells = {" through its first closing brace, for an empty
    // one, so the stream holds no values at all.
    t.replace(t.find("Cells = {"), t.find('}', t.find("Cells = {")) - t.find("Cells = {") + 1, "Cells = {}");
    return BinaryForm(t);
  };
  // Two billion columns with no rows, then no rows' worth of columns with two billion rows.
  for (const std::string& bytes : {resized("2000000000", "0"), resized("0", "2000000000")}) {
    // The read may succeed or throw; only the peak growth counts, and it must stay under 16 MiB
    // (16 * 1024 KiB).
    const size_t grown = PeakMemoryGrowthKiB([&] {
      try {
        ReadBack(bytes);
      } catch (const Exception&) {
      }
    });
    EXPECT_LT(grown, 16u * 1024) << "KiB";
  }
}

TEST(CellsFormat, ListEntryBeyondTheColumnsIsACoordinateError) {
  std::string text = TextForm(StreamBytes(HeadedSample()));
  size_t w = text.find("Widths = (");
  size_t close = text.find(')', w);
  // Adds a fourth entry, 7, before the closing parenthesis of Widths. With three columns, the
  // fourth entry's index is 3, which is the Col=3 the message reports.
  text.insert(close, "\n    7");
  // The reader names the property it was reading and passes on the coordinate error's message.
  try {
    ReadBack(BinaryForm(text));
    FAIL() << "nothing raised";
  } catch (const Exception& e) {
    const String expected = "Invalid coordinate, Col=3, Row=0, ColCount=3, RowCount=1";
    EXPECT_NE(e.Message().find(expected), String::npos) << e.Message();
    EXPECT_NE(e.Message().find("Widths"), String::npos) << e.Message();
  }
}

// Offers the bytes under the registered "KuvCells" clipboard format, the same one TkuvInCells
// reports as its ClipFormat.
ComPtr<IDataObject> Offering(const std::string& bytes) {
  auto* obj = new TStandardDataObject;
  ComPtr<IDataObject> keep(obj);
  obj->Add(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("KuvCells")), bytes);
  return keep;
}

// Copies the whole block as GlobalSize reports it, between a lock and an unlock, so any slack
// after the data is included.
std::string BlockBytes(HGLOBAL h) {
  void* p = GlobalLock(h);
  std::string bytes(static_cast<const char*>(p), GlobalSize(h));
  GlobalUnlock(h);
  return bytes;
}

TEST(CellsFormatComponents, Settings) {
  TkuvInCells in(nullptr);
  TkuvOutCells out(nullptr);
  EXPECT_EQ(in.FormatName(), "KuvCells");
  EXPECT_EQ(in.ClipFormat(), RegisterClipboardFormatA("KuvCells"));
  EXPECT_EQ(in.PasteSpecialName(), "Cells");
  EXPECT_EQ(in.PasteSpecialResult(), "tabular cells");
  EXPECT_EQ(out.FormatName(), "KuvCells");
  EXPECT_EQ(out.FormatTymed(), TYMED_HGLOBAL);
  EXPECT_EQ(in.FormatAspect(), DVASPECT_CONTENT);
}

TEST(CellsFormatComponents, OutThenInThroughGlobalMemory) {
  TkuvOutCells out(nullptr);
  STGMEDIUM medium;
  // With false, GetData allocates the global block itself; the later test passes true to fill a
  // block the caller supplies.
  ASSERT_EQ(out.GetData(HeadedSample(), out.FormatEtc(), medium, false), S_OK);
  ASSERT_EQ(medium.tymed, TYMED_HGLOBAL);
  std::string bytes = BlockBytes(medium.hGlobal);
  ReleaseStgMedium(&medium);
  EXPECT_EQ(bytes, StreamBytes(HeadedSample()));
  // A block longer than the stream (rounded up by the allocator) reads the same.
  TkuvInCells in(nullptr);
  in.SetName("PasteCells");
  // The block count is taken before SetData, so matching it afterwards shows SetData released the
  // global memory it was handed.
  const size_t blocks = GlobalBlockCount();
  ComPtr<IUnknown> data = in.SetData(Offering(bytes + std::string(13, '\xcc')));
  ComPtr<IkuvHeadedCells> headed = data.As<IkuvHeadedCells>();
  ASSERT_TRUE(headed);
  EXPECT_EQ(headed->GetTitle(2), "Note");
  // The component's name is handed to the cells it returns as their CompName property.
  EXPECT_EQ(data.As<IkuvPropCells>()->GetProperty("CompName").AsString(), "PasteCells");
  EXPECT_EQ(GlobalBlockCount(), blocks);
}

TEST(CellsFormatComponents, OutCellsRefusesOtherFormatsAndNonCells) {
  TkuvOutCells out(nullptr);
  STGMEDIUM medium;
  // A CF_TEXT request is refused with DV_E_FORMATETC, and no block is allocated.
  EXPECT_EQ(out.GetData(HeadedSample(), MakeFormatEtc(CF_TEXT), medium, false), DV_E_FORMATETC);
  EXPECT_EQ(medium.hGlobal, nullptr);
  auto* link = new TkuvLink;
  ComPtr<IUnknown> keep(static_cast<IkuvLink*>(link));
  const size_t blocks = GlobalBlockCount();
  // A TkuvLink is not cells: GetData raises EIntfCastError, and the unchanged block count shows no
  // global memory is left behind.
  EXPECT_THROW(out.GetData(keep, out.FormatEtc(), medium, false), EIntfCastError);
  EXPECT_EQ(GlobalBlockCount(), blocks);
}

TEST(CellsFormatComponents, GetHereCopiesAtMostTheBlock) {
  TkuvOutCells out(nullptr);
  std::string full = StreamBytes(HeadedSample());
  STGMEDIUM medium;
  medium.tymed = TYMED_HGLOBAL;
  // The caller supplies a 10-byte block and passes true, so GetData copies only the first 10
  // stream bytes into it.
  medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 10);
  ASSERT_EQ(out.GetData(HeadedSample(), out.FormatEtc(), medium, true), S_OK);
  EXPECT_EQ(BlockBytes(medium.hGlobal), full.substr(0, 10));
  ReleaseStgMedium(&medium);
}

TEST(CellsFormatComponents, DamagedBlockRaisesAndReleasesTheMedium) {
  TkuvInCells in(nullptr);
  const size_t blocks = GlobalBlockCount();
  std::string good = StreamBytes(HeadedSample());
  // A stream cut to 40 bytes, then an empty block: each raises EReadError, and the block count
  // after each shows the medium was released despite the throw.
  EXPECT_THROW(in.SetData(Offering(good.substr(0, 40))), EReadError);
  EXPECT_EQ(GlobalBlockCount(), blocks);
  EXPECT_THROW(in.SetData(Offering(std::string())), EReadError);
  EXPECT_EQ(GlobalBlockCount(), blocks);
}

TEST(CellsTextConversions, ObjectToTextAndBack) {
  auto* wrapper = new TkuvCellsWrapper(nullptr);
  std::unique_ptr<TkuvCellsWrapper> owned(wrapper);
  wrapper->AssignCells(HeadedSample());
  String text = ObjectToText(wrapper);
  EXPECT_EQ(text.rfind("object TkuvCellsWrapper", 0), 0u) << text;
  TkuvCellsWrapper target(nullptr);
  // With the class unregistered, TextToObject still fills the given target. The checks that follow
  // show it leaves the registry as it found it, even after a read that fails.
  UnRegisterClass(TkuvCellsWrapper::StaticClass());
  TextToObject(text, &target);
  EXPECT_EQ(GetClass("TkuvCellsWrapper"), nullptr);
  ASSERT_TRUE(target.GetCells());
  EXPECT_EQ(target.GetCells()->GetValue(0, 0).AsString(), "Apple");
  // An unknown property in the text raises EReadError.
  EXPECT_THROW(TextToObject("object X: TkuvCellsWrapper\n  Bogus = 1\nend\n", &target), EReadError);
  EXPECT_EQ(GetClass("TkuvCellsWrapper"), nullptr);
}

TEST(CellsTextConversions, TextToObjectNeedsAnObject) {
  try {
    // A null target raises EkuvError with this exact message.
    TextToObject("object X: TkuvCellsWrapper\nend\n", nullptr);
    FAIL() << "nothing raised";
  } catch (const EkuvError& e) {
    EXPECT_EQ(e.Message(), "Object reference is Nil");
  }
}

}  // namespace
