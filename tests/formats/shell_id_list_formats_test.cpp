/*
 * Tests the "Shell IDList Array" format both ways: TkuvInShellIDList reads the array into property
 * cells, and TkuvOutShellIDList builds it from such cells or from plain paths. Read cells hold the
 * relative item list, the absolute list and, when names are resolved, the 8-bit file path, with
 * properties naming those columns and holding the parent folder's list and the reader's name. The
 * fixture supplies a file manager that offers real files, one reader and one writer, and puts code
 * page 1252 back after each test.
 */
#include "formats/shell_id_list_formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/file_list_formats.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "ole/ole_errors.h"
#include "rtl/codepage.h"
#include "shell/file_paths.h"
#include "support/cells_dump.h"
#include "support/file_manager.h"
#include "support/render_checks.h"

namespace {

// Registering the same name again returns the same id, so each call gives the one format.
CLIPFORMAT IDListArray() { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Shell IDList Array")); }



// The bytes of a list the shell allocated, freed afterwards.
std::string Take(LPITEMIDLIST list) {
  // The size counts the 2-byte terminator, as the first test checks, so the copy is a whole list;
  // the shell's block is freed at once.
  std::string bytes(reinterpret_cast<const char*>(list), ItemIDListSize(list));
  kuvShellMalloc->Free(list);
  return bytes;
}

ComPtr<IDataObject> Offer(const std::string& bytes) {
  ComPtr<TStandardDataObject> d(new TStandardDataObject);
  d->Add(IDListArray(), bytes);
  return d;
}

String Str(const Variant& v) { return VarToStr(v); }

TEST(ItemIDLists, SizeAndConcatenation) {
  const std::string a = MakeItemIDList({"home", "x"}), b = MakeItemIDList({"y.txt"});
  auto* pa = reinterpret_cast<LPCITEMIDLIST>(a.data());
  auto* pb = reinterpret_cast<LPCITEMIDLIST>(b.data());
  EXPECT_EQ(ItemIDListSize(pa), a.size());
  EXPECT_EQ(ItemIDListSize(nullptr), 0u);
  struct {
    const char* name;
    LPCITEMIDLIST parent, relative;
    std::string expected;
  } cases[] = {
      {"parent and relative", pa, pb, MakeItemIDList({"home", "x", "y.txt"})},
      {"no parent", nullptr, pb, b},
      {"no relative: the parent, terminated", pa, nullptr, a},
      {"neither: the empty list", nullptr, nullptr, std::string(2, '\0')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The result comes from the shell allocator, whose GetSize must equal the expected length; the
    // parent's terminator is dropped, and with neither input the result is the empty list of two
    // zero bytes.
    LPITEMIDLIST joined = ConcatItemIDLists(c.parent, c.relative);
    ASSERT_TRUE(kuvShellMalloc);
    EXPECT_EQ(kuvShellMalloc->GetSize(joined), c.expected.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(joined), c.expected.size()), c.expected);
    kuvShellMalloc->Free(joined);
  }
}

class ShellIDLists : public ::testing::Test {
 protected:
  void TearDown() override { SetACP(1252); }
  TFileManager files{RECT{0, 0, 100, 100}};
  TkuvInShellIDList in{nullptr};
  TkuvOutShellIDList out{nullptr};
};

TEST_F(ShellIDLists, AnArrayFromTheShellGivesListsAndPaths) {
  // The name is stored as CompName and prefixes error messages.
  in.SetName("IDList1");
  files.AddFile("a b.txt", "1");
  files.AddFile("caf\xC3\xA9", "2");
  ComPtr<IUnknown> data = in.SetData(files.OfferFiles({"a b.txt", "caf\xC3\xA9"}, DROPEFFECT_COPY));
  ComPtr<IkuvPropCells> cells = data.As<IkuvPropCells>();
  ASSERT_TRUE(cells);
  ASSERT_EQ(cells->ColCount(), 3);
  ASSERT_EQ(cells->RowCount(), 2);
  // Column 0 holds each item's list relative to the parent folder.
  EXPECT_EQ(Str(cells->GetValue(0, 0)), MakeItemIDList({"a b.txt"}));
  const std::string parent = Str(cells->GetProperty("ParFolder"));
  // The absolute list is the parent without its 2-byte terminator followed by the relative list.
  EXPECT_EQ(Str(cells->GetValue(1, 1)), parent.substr(0, parent.size() - 2) + MakeItemIDList({"caf\xC3\xA9"}));
  EXPECT_EQ(Str(cells->GetValue(2, 0)), files.PathOf("a b.txt"));
  // Paths are in the ANSI page: the two UTF-8 bytes of the name's last letter become the single
  // byte E9 of page 1252.
  EXPECT_EQ(Str(cells->GetValue(2, 1)), files.PathOf("caf") + "\xE9") << "the 8-bit path";
  EXPECT_EQ(Str(cells->GetProperty("CompName")), "IDList1");
  // The properties give column indexes: 0 relative, 1 absolute, 2 path.
  EXPECT_EQ(cells->GetProperty("PidlRel"), Variant(Integer{0}));
  EXPECT_EQ(cells->GetProperty("PidlAbs"), Variant(Integer{1}));
  EXPECT_EQ(cells->GetProperty("FilePath"), Variant(Integer{2}));

  // Without name resolution the path column is not made: two columns and no FilePath property.
  in.SetResolveNames(false);
  cells = in.SetData(files.OfferFiles({"a b.txt"}, DROPEFFECT_COPY)).As<IkuvPropCells>();
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->ColCount(), 2);
  EXPECT_TRUE(VarIsEmpty(cells->GetProperty("FilePath")));
}

TEST_F(ShellIDLists, ItemsWithoutPathGetAnEmptyCellAndAreSkippedInAFileList) {
  LPITEMIDLIST computer = nullptr;
  // The Computer folder has no file system path, so its row's path stays empty.
  ASSERT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_DRIVES, &computer), S_OK);
  files.AddFile("b", "2");
  // Two zero bytes as the parent mean the desktop, so both items are absolute lists.
  const std::string block =
      MakeCida(std::string(2, '\0'), {Take(computer), Take(ItemIDListOfRealPath(files.PathOf("b")))});
  ComPtr<IUnknown> data = in.SetData(Offer(block));
  ComPtr<IkuvPropCells> cells = data.As<IkuvPropCells>();
  ASSERT_TRUE(cells);
  EXPECT_EQ(Str(cells->GetValue(2, 0)), "");
  EXPECT_EQ(Str(cells->GetValue(2, 1)), files.PathOf("b"));
  // As a file list the item without a path is left out, not taken for the list's end.
  TkuvOutHDrop hdrop(nullptr);
  std::string bytes;
  // In a file list an empty name would read as the list's end, so the row is left out and only b's
  // path follows.
  ASSERT_EQ(Render(hdrop, data, bytes), S_OK);
  EXPECT_EQ(bytes, MakeDropFilesAnsi({files.PathOf("b")}));
}

// The header needs 4 bytes for the count plus 4 per item and 4 for the parent: 5 items need 4 + 6
// × 4 = 28, yet the block has 16. The other blocks have 20 and 22 bytes; in the last, the parent's
// list at offset 12 claims a first item of 0x30 bytes, running past 22.
TEST_F(ShellIDLists, DamagedArraysGiveAClearError) {
  in.SetName("IDList1");
  const std::string parent = MakeItemIDList({"tmp"});
  struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"count beyond the block", U32Bytes(5) + U32Bytes(8) + parent,
       "IDList1: Damaged \"Shell IDList Array\": 5 items need a header of 28 bytes, the block has 16"},
      {"item offset past the end", U32Bytes(1) + U32Bytes(12) + U32Bytes(200) + parent,
       "IDList1: Damaged \"Shell IDList Array\": item 0: offset 200 lies past the end of the block (20 bytes)"},
      {"item size past the end", U32Bytes(1) + U32Bytes(12) + U32Bytes(12) + std::string("\x30\x00", 2) + parent,
       "IDList1: Damaged \"Shell IDList Array\": the parent folder: the item list at offset 12 is not ended within "
       "the block (22 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Message([&] { in.SetData(Offer(c.bytes)); }), c.message);
  }
  ComPtr<TStandardDataObject> none(new TStandardDataObject);
  none->Add(CF_TEXT, "x");
  // Data without the format gives no cells rather than an error.
  EXPECT_FALSE(in.SetData(none));
}

// An item whose path the page cannot hold keeps its item lists with an empty path (never the
// page's look-alike, which names another file); the other items are pasted whole.
TEST_F(ShellIDLists, APathTheCodePageCannotHoldLeavesItsCellEmpty) {
  files.AddFile("ok", "1");
  files.AddFile("\xC4\x80" "dam", "2");
  files.AddFile("Adam", "3");
  const std::vector<std::string> names = {"ok", "\xC4\x80" "dam", "Adam"};
  ComPtr<IkuvPropCells> cells = in.SetData(files.OfferFiles(names, DROPEFFECT_COPY)).As<IkuvPropCells>();
  ASSERT_TRUE(cells);
  ASSERT_EQ(cells->RowCount(), 3);
  EXPECT_EQ(Str(cells->GetValue(2, 0)), files.PathOf("ok"));
  // The middle name has no form in page 1252, so its path is empty, while "Adam" keeps its own
  // path.
  EXPECT_EQ(Str(cells->GetValue(2, 1)), "");
  EXPECT_EQ(Str(cells->GetValue(2, 2)), files.PathOf("Adam"));
  for (Integer row = 0; row < 3; ++row) {
    EXPECT_EQ(Str(cells->GetValue(0, row)), MakeItemIDList({names[static_cast<size_t>(row)]})) << row;
    // Both lists are still filled for every row, the one without a path included.
    EXPECT_FALSE(Str(cells->GetValue(1, row)).empty()) << row;
  }
  // Under UTF-8 the same name converts, so its path appears.
  SetACP(CP_UTF8);
  cells = in.SetData(files.OfferFiles(names, DROPEFFECT_COPY)).As<IkuvPropCells>();
  ASSERT_TRUE(cells);
  EXPECT_EQ(Str(cells->GetValue(2, 1)), files.PathOf("\xC4\x80" "dam"));
}

TEST_F(ShellIDLists, ReadCellsOfferedAgainGiveTheSameLists) {
  files.AddFile("a", "1");
  files.AddFile("b", "2");
  ComPtr<IDataObject> offered = files.OfferFiles({"b", "a"}, DROPEFFECT_COPY);
  STGMEDIUM m;
  FORMATETC fe = MakeFormatEtc(IDListArray());
  ASSERT_EQ(offered->GetData(&fe, &m), S_OK);
  std::string original;
  ReadMediumBytes(m, original);
  std::string bytes;
  // Reading and then writing gives back the offered bytes, with the item order b, a kept.
  ASSERT_EQ(Render(out, in.SetData(offered), bytes), S_OK);
  EXPECT_EQ(bytes, original);
}

TEST_F(ShellIDLists, PathsAloneGiveTheDesktopAsParentAndParsedLists) {
  files.AddFile("a", "1");
  TkuvInHDrop hdrop(nullptr);
  ComPtr<IUnknown> paths = hdrop.SetData(files.OfferFiles({"a"}, DROPEFFECT_COPY));
  ASSERT_TRUE(paths);
  std::string bytes;
  ASSERT_EQ(Render(out, paths, bytes), S_OK);
  const std::string absolute = Take(ItemIDListOfRealPath(files.PathOf("a")));
  // A path-only source gets the desktop, the empty list, as parent and each path parsed into an
  // absolute list.
  EXPECT_EQ(bytes, MakeCida(std::string(2, '\0'), {absolute}));

  // Absolute lists first; rows without one are parsed from their path.
  auto* mixed = new TkuvCells(2, 2);
  ComPtr<IUnknown> keep(mixed->AsUnknown());
  mixed->SetValue(0, 0, Variant(MakeItemIDList({"x"})));
  mixed->SetValue(1, 1, Variant(files.PathOf("a")));
  mixed->SetProperty("PidlAbs", Variant(Integer{0}));
  mixed->SetProperty("FilePath", Variant(Integer{1}));
  ASSERT_EQ(Render(out, keep, bytes), S_OK);
  EXPECT_EQ(bytes, MakeCida(std::string(2, '\0'), {MakeItemIDList({"x"}), absolute}));

  auto* empty = new TkuvCells(1, 0);
  ComPtr<IUnknown> keepEmpty(empty->AsUnknown());
  empty->SetProperty("FilePath", Variant(Integer{0}));
  ASSERT_EQ(Render(out, keepEmpty, bytes), S_OK);
  EXPECT_EQ(bytes, U32Bytes(0) + U32Bytes(8) + std::string(2, '\0')) << "no rows: cidl 0, the parent at 8";
}

// One bad row refuses the whole rendering with DV_E_FORMATETC; the valid row 0 does not yield a
// partial array.
TEST_F(ShellIDLists, RowsWithoutAWellFormedListRefuseTheRequest) {
  out.SetName("Out1");
  struct {
    const char* name;
    Variant pidl;
  } cases[] = {
      {"empty cell", Variant()},
      {"not a list", Variant("abc")},
      {"list without terminator", Variant(MakeItemIDList({"x"}).substr(0, 5))},
      {"bytes after the terminator", Variant(MakeItemIDList({"x"}) + "z")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto* cells = new TkuvCells(1, 2);
    ComPtr<IUnknown> keep(cells->AsUnknown());
    cells->SetValue(0, 0, Variant(MakeItemIDList({"ok"})));
    cells->SetValue(0, 1, c.pidl);
    // Relative mode: ParFolder holds the parent's list and PidlRel names column 0.
    cells->SetProperty("ParFolder", Variant(MakeItemIDList({})));
    cells->SetProperty("PidlRel", Variant(Integer{0}));
    std::string bytes;
    EXPECT_EQ(Render(out, keep, bytes), DV_E_FORMATETC);
  }
  auto* unparsed = new TkuvCells(1, 1);
  ComPtr<IUnknown> keep(unparsed->AsUnknown());
  unparsed->SetValue(0, 0, Variant(files.PathOf("missing")));
  unparsed->SetProperty("FilePath", Variant(Integer{0}));
  std::string bytes;
  EXPECT_EQ(Render(out, keep, bytes), DV_E_FORMATETC) << "a path that does not parse";
  unparsed->SetProperty("FilePath", Variant());
  // With no list property and no FilePath, the error names FilePath; once ParFolder is present the
  // writer asks for PidlRel instead.
  EXPECT_EQ(Message([&] { Render(out, keep, bytes); }), "Out1: Property \"FilePath\" not found");
  unparsed->SetProperty("ParFolder", Variant(MakeItemIDList({})));
  EXPECT_EQ(Message([&] { Render(out, keep, bytes); }), "Out1: Property \"PidlRel\" not found");
}

TEST_F(ShellIDLists, ACallersBlockTooSmallForTheArrayIsRefused) {
  auto* cells = new TkuvCells(1, 1);
  ComPtr<IUnknown> keep(cells->AsUnknown());
  cells->SetValue(0, 0, Variant(MakeItemIDList({"x"})));
  cells->SetProperty("PidlAbs", Variant(Integer{0}));
  const std::string whole = MakeCida(std::string(2, '\0'), {MakeItemIDList({"x"})});
  std::string bytes;
  // One byte short: DV_E_STGMEDIUM, and the zero-filled block is left as it was.
  EXPECT_EQ(RenderHere(out, keep, whole.size() - 1, bytes), DV_E_STGMEDIUM);
  EXPECT_EQ(bytes, std::string(whole.size() - 1, '\0')) << "nothing written";
  EXPECT_EQ(RenderHere(out, keep, whole.size(), bytes), S_OK);
  EXPECT_EQ(bytes, whole);
}

}  // namespace
