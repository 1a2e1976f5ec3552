/*
 * Tests the CF_HDROP file-list formats in both directions. TkuvInHDrop turns another program's
 * drop-files block into a one-column cell table, and TkuvOutHDrop turns the cell column named by
 * the FilePath property back into an ANSI block. TkuvOutPreferredEffect renders its stored drop
 * effect as four bytes. Offer and Files build the inputs, and Render and RenderHere return the
 * bytes a consumer would receive. Several tests switch the active code page with SetACP, and the
 * fixture's TearDown sets it back to 1252 after each one.
 */
#include "formats/file_list_formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formats/shell_id_list_formats.h"
#include "ole/clipboard_formats.h"
#include "ole/data_object.h"
#include "ole/ole_errors.h"
#include "rtl/codepage.h"
#include "shell/drop_files.h"
#include "support/cells_dump.h"
#include "support/file_manager.h"
#include "support/render_checks.h"
#include "support/temp_folder.h"
#include "transfer/win_control.h"
#include "vcl/filer.h"
#include "vcl/forms.h"
#include "vcl/persistent.h"

namespace {

// Another program's data object offering Bytes as CF_HDROP (under Aspect).
ComPtr<IDataObject> Offer(const std::string& bytes, DWORD aspect = DVASPECT_CONTENT) {
  // The -1 is FORMATETC's lindex for the whole data; only the aspect varies, so the same helper
  // can offer a block as the short-name list.
  ComPtr<TStandardDataObject> d(new TStandardDataObject);
  d->Add(MakeFormatEtc(CF_HDROP, TYMED_HGLOBAL, -1, aspect), bytes);
  return d;
}

// A one-column file list as TkuvInHDrop gives it.
ComPtr<IUnknown> Files(std::initializer_list<Variant> names, Integer column = 0) {
  // The table gets column + 1 columns so that the names sit in the last one; for example, column 1
  // with two names gives a 2x2 table whose column 0 is empty, and only the FilePath property can
  // point the writer to the paths.
  auto* cells = new TkuvCells(column + 1, static_cast<Integer>(names.size()));
  ComPtr<IUnknown> data(cells->AsUnknown());
  Integer row = 0;
  for (const Variant& n : names) cells->SetValue(column, row++, n);
  // TkuvOutHDrop reads this property to find the column of paths; without it, rendering fails, as
  // CellsWithoutFilePathAndOtherDataAreErrors shows.
  cells->SetProperty("FilePath", Variant(column));
  return data;
}

class FileLists : public ::testing::Test {
 protected:
  // Some tests switch to CP_UTF8, so the page is set back here; otherwise later tests would
  // convert names under the wrong page.
  void TearDown() override { SetACP(1252); }
  TkuvInHDrop in{nullptr};
  TkuvOutHDrop out{nullptr};
};

TEST_F(FileLists, DroppedListsOfEitherCharacterSetGivePathsInOneColumn) {
  in.SetName("HDrop1");
  struct {
    const char* name;
    std::string block;
  } cases[] = {
      {"ANSI", MakeDropFilesAnsi({"/f/a b.txt", "/f/caf\xE9"})},
      {"wide", MakeDropFiles({u"/f/a b.txt", u"/f/caf\u00E9"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<IkuvPropCells> cells = in.SetData(Offer(c.block)).As<IkuvPropCells>();
    ASSERT_TRUE(cells);
    // Both blocks give the same cell text: under page 1252, the wide é becomes the single byte
    // 0xE9, just as the ANSI block already holds it.
    EXPECT_EQ(DumpCells(cells.get()), "1x2: /f/a b.txt / /f/caf\xE9");
    EXPECT_EQ(cells->GetProperty("FilePath"), Variant(Integer{0}));
    EXPECT_EQ(cells->GetProperty("CompName"), Variant("HDrop1"));
  }
  EXPECT_FALSE(in.SetData(Offer(MakeDropFilesAnsi({})))) << "no files: nil, not an empty table";
  // The DROPFILES header is 20 bytes, so 22 bytes keep the header and "/a" but lose the
  // terminating zeros.
  EXPECT_FALSE(in.SetData(Offer(MakeDropFilesAnsi({"/a"}).substr(0, 22)))) << "damaged: nil";
  ComPtr<TStandardDataObject> text(new TStandardDataObject);
  text->Add(CF_TEXT, "x");
  // Only CF_TEXT is offered, with no CF_HDROP at all, so there is nothing to read.
  EXPECT_FALSE(in.SetData(text));
}

TEST_F(FileLists, ShortNamesAreAskedForFirstAndTheNormalListServesOtherwise) {
  ComPtr<TStandardDataObject> both(new TStandardDataObject);
  both->Add(MakeFormatEtc(CF_HDROP), MakeDropFilesAnsi({"/long/name.text"}));
  both->Add(MakeFormatEtc(CF_HDROP, TYMED_HGLOBAL, -1, DVASPECT_SHORTNAME), MakeDropFilesAnsi({"/LONG~1/NAME~1.TEX"}));
  in.SetShortNames(true);
  // With ShortNames on and both aspects offered, the DVASPECT_SHORTNAME list is the one read.
  EXPECT_EQ(DumpCells(in.SetData(both).get()), "1x1: /LONG~1/NAME~1.TEX");
  // When only the normal aspect is offered, it is used even though short names were asked for.
  EXPECT_EQ(DumpCells(in.SetData(Offer(MakeDropFilesAnsi({"/long/name.text"}))).get()), "1x1: /long/name.text");
  in.SetShortNames(false);
  EXPECT_EQ(DumpCells(in.SetData(both).get()), "1x1: /long/name.text");
}

// A name the page cannot hold is never replaced by a look-alike ("/f/Ādam" would become
// "/f/Adam" in code page 1252: another file's name): its cell stays empty, and the other
// names are pasted.
TEST_F(FileLists, ANameTheCodePageCannotHoldLeavesItsCellEmpty) {
  const std::string block = MakeDropFiles({u"/f/ok", u"/f/\u0100dam", u"/f/Adam"});
  EXPECT_EQ(DumpCells(in.SetData(Offer(block)).get()), "1x3: /f/ok /  / /f/Adam");
  // An emoji is outside page 1252 as well, so it also leaves its cell empty rather than turning
  // into a replacement character.
  EXPECT_EQ(DumpCells(in.SetData(Offer(MakeDropFiles({u"/f/\U0001F600", u"/f/b"}))).get()), "1x2:  / /f/b");
  SetACP(CP_UTF8);
  // Under UTF-8 every name fits, so Ā arrives as its two UTF-8 bytes C4 80.
  EXPECT_EQ(DumpCells(in.SetData(Offer(block)).get()), "1x3: /f/ok / /f/\xC4\x80" "dam / /f/Adam");
  EXPECT_EQ(DumpCells(in.SetData(Offer(MakeDropFiles({u"/f/\U0001F600"}))).get()), "1x1: /f/\xF0\x9F\x98\x80");
}

TEST_F(FileLists, TheFilePathColumnBecomesAnAnsiDropFilesBlock) {
  std::string bytes;
  ASSERT_EQ(Render(out, Files({Variant("/a"), Variant("/caf\xE9")}, 1), bytes), S_OK);
  // The header is the 20-byte DROPFILES struct: the offset 0x14 to the names, then the point, fNC
  // and fWide, all zero, so this is an ANSI list. Then come "/a\0" (3 bytes), "/caf\xE9\0" (6
  // bytes) and the closing zero: 20 + 3 + 6 + 1 = 30.
  EXPECT_EQ(bytes, std::string("\x14\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0" "/a\0/caf\xE9\0\0", 30));
  ASSERT_EQ(Render(out, Files({}), bytes), S_OK);
  EXPECT_EQ(bytes, MakeDropFilesAnsi({})) << "an empty table: header and terminator, 21 bytes";
  EXPECT_EQ(bytes.size(), 21u);
}

TEST_F(FileLists, EmbeddedZerosCutANameAndEmptyNamesAreSkipped) {
  // An empty name in the list would end it there: the files after it would be lost.
  std::string bytes;
  // Reading from left to right: the embedded zero cuts the first cell to "/a", then an empty text
  // and an unassigned Variant are both dropped, and "/b" follows "/a" directly.
  ASSERT_EQ(Render(out, Files({Variant(std::string("/a\0junk", 7)), Variant(""), Variant(), Variant("/b")}), bytes),
            S_OK);
  EXPECT_EQ(bytes, MakeDropFilesAnsi({"/a", "/b"}));
}

// A wide cell the page cannot hold is left out of the list, as an empty one is; the other
// names are written.
TEST_F(FileLists, WideCellsAreWrittenOnlyWhenThePageHoldsThem) {
  std::string bytes;
  // The wide é fits page 1252, so it is written as the byte 0xE9.
  ASSERT_EQ(Render(out, Files({Variant(u"/caf\u00E9")}), bytes), S_OK);
  EXPECT_EQ(bytes, MakeDropFilesAnsi({"/caf\xE9"}));
  ASSERT_EQ(Render(out, Files({Variant("/a"), Variant(u"/\u0100dam"), Variant(u"/b")}), bytes), S_OK);
  EXPECT_EQ(bytes, MakeDropFilesAnsi({"/a", "/b"}));
  SetACP(CP_UTF8);
  ASSERT_EQ(Render(out, Files({Variant(u"/\u0100dam")}), bytes), S_OK);
  // Under UTF-8, the name the page could not hold before is written as UTF-8 bytes.
  EXPECT_EQ(bytes, MakeDropFilesAnsi({"/\xC4\x80" "dam"}));
}

TEST_F(FileLists, TheShortNameAspectIsAcceptedAndGivesShortFormsOfExistingFiles) {
  TempFolder folder;
  WriteWholeFile(folder / "long name.text", "x");
  FORMATETC shortName = out.FormatEtc();
  shortName.dwAspect = DVASPECT_SHORTNAME;
  // The writer accepts the short-name aspect but refuses other aspects such as the icon.
  EXPECT_TRUE(out.ValidFormatEtc(shortName));
  shortName.dwAspect = DVASPECT_ICON;
  EXPECT_FALSE(out.ValidFormatEtc(shortName));
  std::string bytes;
  ASSERT_EQ(Render(out, Files({Variant(folder / "long name.text"), Variant("/gone/file")}), bytes, DVASPECT_SHORTNAME),
            S_OK);
  // The nonexistent "/gone/file" has no short form to look up, so it is written exactly as given.
  EXPECT_EQ(bytes, MakeDropFilesAnsi({folder / "long name.text", "/gone/file"})) << "no short form: the long one";
}

TEST_F(FileLists, ACallersBlockTooSmallForTheWholeListIsRefused) {
  std::string bytes;
  const std::string whole = MakeDropFilesAnsi({"/a", "/b"});
  // The caller's block is one byte smaller than the full list, so the call is refused, and the
  // buffer's zeros show that nothing partial was written.
  EXPECT_EQ(RenderHere(out, Files({Variant("/a"), Variant("/b")}), whole.size() - 1, bytes), DV_E_STGMEDIUM);
  EXPECT_EQ(bytes, std::string(whole.size() - 1, '\0')) << "nothing written";
  EXPECT_EQ(RenderHere(out, Files({Variant("/a"), Variant("/b")}), whole.size() + 3, bytes), S_OK);
  // A larger buffer gets the whole list at its start, and its three spare bytes stay zero.
  EXPECT_EQ(bytes, whole + std::string(3, '\0'));
}

TEST_F(FileLists, CellsWithoutFilePathAndOtherDataAreErrors) {
  out.SetName("Out1");
  ComPtr<IUnknown> plain((new TkuvCells(1, 1))->AsUnknown());
  std::string bytes;
  // The error message starts with the component's name, so the user can see which format failed.
  EXPECT_EQ(Message([&] { Render(out, plain, bytes); }), "Out1: Property \"FilePath\" not found");
  ComPtr<IUnknown> link((new TkuvLink)->AsUnknown());
  // A link is not a cell table, so the cast to the cells interface throws instead of returning an
  // HRESULT.
  EXPECT_THROW(Render(out, link, bytes), EIntfCastError);
  FORMATETC text = MakeFormatEtc(CF_TEXT);
  STGMEDIUM m;
  // A format the writer does not offer is refused, and the medium is left at TYMED_NULL, so the
  // caller has nothing to release.
  EXPECT_EQ(out.GetData(plain, text, m, false), DV_E_FORMATETC);
  EXPECT_EQ(m.tymed, TYMED_NULL);
}

TEST(GetIntProperty, EmptyPropertiesGiveMinusOneOrTheError) {
  TkuvInHDrop format(nullptr);
  auto* cells = new TkuvCells(1, 1);
  ComPtr<IkuvPropCells> keep(cells);
  cells->SetProperty("Col", Variant(Integer{3}));
  // A property that exists gives its value; a missing one gives -1 when it is optional and an
  // error when it is required.
  EXPECT_EQ(GetIntProperty(&format, cells, "Col", true), 3);
  EXPECT_EQ(GetIntProperty(&format, cells, "Other", false), -1);
  // This message has no name prefix because this format was never given a name.
  EXPECT_EQ(Message([&] { GetIntProperty(&format, cells, "Other", true); }), "Property \"Other\" not found");
}

TEST(PreferredEffect, TheStoredEffectIsOfferedInFourBytes) {
  TkuvOutPreferredEffect effect(nullptr);
  std::string bytes;
  ASSERT_EQ(Render(effect, nullptr, bytes), S_OK);
  // 4 is DROPEFFECT_LINK and 2 is DROPEFFECT_MOVE, written as little-endian DWORDs.
  EXPECT_EQ(bytes, std::string("\x04\0\0\0", 4)) << "a new component offers link";
  EXPECT_EQ(effect.DropEffect(), deLink);
  effect.SetDropEffect(deMove);
  ASSERT_EQ(Render(effect, nullptr, bytes), S_OK);
  EXPECT_EQ(bytes, std::string("\x02\0\0\0", 4));
  // The raw value 3 matches no single effect, so DropEffect reports deNone, while rendering still
  // writes 3.
  effect.SetEffect(3);
  EXPECT_EQ(effect.DropEffect(), deNone);
  EXPECT_EQ(RenderHere(effect, nullptr, 3, bytes), DV_E_STGMEDIUM);
  EXPECT_EQ(bytes, std::string(3, '\0'));
  // An 8-byte buffer gets the four effect bytes followed by four untouched zero bytes.
  EXPECT_EQ(RenderHere(effect, nullptr, 8, bytes), S_OK);
  EXPECT_EQ(bytes, std::string("\x03\0\0\0\0\0\0\0", 8));
}

TEST(ShellFormatSettings, PublishedSettingsAreStoredInTheFormFileAndLoadedBack) {
  // The classes must be registered so that ReadComponent can create each component from the class
  // name stored in the stream.
  RegisterClasses({TForm::StaticClass(), TkuvWinControl::StaticClass(), TkuvInHDrop::StaticClass(),
                   TkuvInShellIDList::StaticClass(), TkuvOutPreferredEffect::StaticClass()});
  auto form = std::make_unique<TForm>(nullptr);
  form->SetName("Form1");
  auto* controller = new TkuvWinControl(form.get());
  controller->SetName("Transfer1");
  auto* hdrop = new TkuvInHDrop(form.get());
  hdrop->SetName("HDrop1");
  hdrop->SetShortNames(true);
  auto* ids = new TkuvInShellIDList(form.get());
  ids->SetName("IDList1");
  ids->SetResolveNames(false);
  auto* effect = new TkuvOutPreferredEffect(form.get());
  effect->SetName("Effect1");
  effect->SetDropEffect(deMove);
  for (TkuvFormat* f : std::initializer_list<TkuvFormat*>{hdrop, ids, effect}) f->SetController(controller);

  TMemoryStream bin;
  WriteComponent(&bin, form.get());
  bin.SetPosition(0);
  TMemoryStream text;
  // The binary stream is converted to text so that the published properties can be searched for as
  // they appear in a form file.
  ObjectBinaryToText(&bin, &text);
  const std::string stored(static_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size()));
  EXPECT_NE(stored.find("ShortNames = True"), std::string::npos) << stored;
  EXPECT_NE(stored.find("ResolveNames = False"), std::string::npos) << stored;
  EXPECT_NE(stored.find("DropEffect = deMove"), std::string::npos) << stored;

  // The original form is freed first, so the components found below can only have come from the
  // stream.
  form.reset();
  bin.SetPosition(0);
  std::unique_ptr<TComponent> loaded(ReadComponent(&bin, nullptr));
  EXPECT_TRUE(dynamic_cast<TkuvInHDrop*>(loaded->FindComponent("HDrop1"))->ShortNames());
  EXPECT_FALSE(dynamic_cast<TkuvInShellIDList*>(loaded->FindComponent("IDList1"))->ResolveNames());
  EXPECT_EQ(dynamic_cast<TkuvOutPreferredEffect*>(loaded->FindComponent("Effect1"))->DropEffect(), deMove);
  loaded.reset();
  kuvCntrrFinalize();
}

}  // namespace
