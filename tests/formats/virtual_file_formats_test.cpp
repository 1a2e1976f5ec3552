// A mail program's attachments and messages pasted through a generic controller, and file
// groups as damaged blocks.
#include "formats/virtual_file_formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cells/cells_stream.h"
#include "formats/cells_dump.h"
#include "ole/clipboard.h"
#include "ole/clipboard_formats.h"
#include "ole/global_memory.h"
#include "rtl/classes.h"
#include "rtl/sysutils.h"
#include "support/compound_file_helpers.h"
#include "support/mail_and_browser.h"
#include "support/temp_folder.h"
#include "support/virtual_file_saver.h"
#include "transfer/win_control.h"
#include "vcl/forms.h"
#include "win/file_time.h"

namespace {

// Splits a 64-bit FILETIME count into its low and high halves.
FILETIME Ticks(uint64_t t) {
  FILETIME f;
  f.dwLowDateTime = static_cast<DWORD>(t);
  f.dwHighDateTime = static_cast<DWORD>(t >> 32);
  return f;
}
constexpr uint64_t kMarch2024 = 133537700970000000;  // 2024-03-01 12:34:57 UTC

// The cell holds hex text, which is turned back into bytes: "61620063" gives a, b, zero, c.
std::string Bytes(const Variant& hex) {
  TMemoryStream s;
  TextToStream(VarToStr(hex), &s);
  return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

// Null when the data is not cells.
ComPtr<IkuvPropCells> Cells(const ComPtr<IUnknown>& data) { return data.As<IkuvPropCells>(); }

// A form with a generic controller whose incoming formats are the two virtual-file formats.
class MailPaste : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    control = new TCustomControl(form);
    control->SetParent(form);
    controller = new TkuvWinControl(form);
    files = new TkuvInFileContents(form);
    // The names set here come back as each pasted table's CompName.
    files->SetName("Attachments");
    files->SetController(controller);
    message = new TkuvInOEMessage(form);
    message->SetName("Message");
    message->SetController(controller);
    controller->OnSetDataPaste = [this](TObject*, const ComPtr<IUnknown>& data) { pasted = data; };
    controller->OnUpdateAction = [](TObject*, TkuvUpdateAction, bool& enable) { enable = true; };
    // Errors that reach the application's handler are kept as messages in errors.
    Application->OnException = [this](TObject*, const std::exception& e) {
      auto* ex = dynamic_cast<const Exception*>(&e);
      errors.push_back(ex ? ex->Message() : e.what());
    };
    controller->SetControl(control);
    form->HandleNeeded();
  }
  void TearDown() override {
    // The handler captures this, so it is cleared before the fixture goes away.
    Application->OnException = nullptr;
    delete form;
    OleSetClipboard(nullptr);
    kuvCntrrFinalize();
  }
  // Unlike the URL fixture's Paste, this one does not clear pasted first.
  void Paste(const ComPtr<TStandardDataObject>& offered) {
    OleSetClipboard(offered.get());
    control->Perform(WM_PASTE, 0, 0);
  }

  TForm* form = nullptr;
  TCustomControl* control = nullptr;
  TkuvWinControl* controller = nullptr;
  TkuvInFileContents* files = nullptr;
  TkuvInOEMessage* message = nullptr;
  ComPtr<IUnknown> pasted;
  std::vector<String> errors;
};

TEST_F(MailPaste, AttachmentsInEveryMediumBecomeRows) {
  // Four attachments, one per medium: a stream, global memory longer than its stated size, a
  // compound-file storage, and one with no medium at all.
  const std::string report = "Quarterly figures\r\n";
  TMailAttachment streamed{MakeFileDescriptor("report.txt", FD_FILESIZE | FD_ATTRIBUTES | FD_WRITESTIME), report,
                           TYMED_ISTREAM};
  // The size, attributes and write time are set after MakeFileDescriptor, together with the flags
  // that make them count.
  streamed.descriptor.nFileSizeLow = static_cast<DWORD>(report.size());
  streamed.descriptor.dwFileAttributes = 0x20;
  streamed.descriptor.ftLastWriteTime = Ticks(kMarch2024);
  // Global memory larger than the file: only the stated size is the file.
  TMailAttachment inMemory{MakeFileDescriptor("photo.bin", FD_FILESIZE), std::string("\x89PNG\0\0tail", 10),
                           TYMED_HGLOBAL};
  inMemory.descriptor.nFileSizeLow = 6;
  const std::string image = BuildCompoundFile({{"Workbook", "cells"}, {"Sub/Notes", "n"}});
  TMailAttachment stored{MakeFileDescriptor("book.xls"), image, TYMED_ISTORAGE};
  TMailAttachment missing{MakeFileDescriptor("gone.dat"), "", 0};
  Paste(MailProgramAttachments({streamed, inMemory, stored, missing}));

  // errors[0] is read only when the check fails, that is, when errors holds something.
  ASSERT_TRUE(errors.empty()) << errors[0];
  ComPtr<IkuvPropCells> cells = Cells(pasted);
  ASSERT_TRUE(cells);
  // 14 columns, and one row per attachment, the missing one included.
  ASSERT_EQ(cells->ColCount(), 14);
  ASSERT_EQ(cells->RowCount(), 4);
  EXPECT_EQ(VarToStr(cells->GetProperty("CompName")), "Attachments");
  EXPECT_EQ(Bytes(cells->GetValue(1, 0)), report);
  // Column 7 shows the attributes, 0x20 as Integer:32; column 10 shows the write time as a date;
  // column 12 shows the stated size.
  EXPECT_EQ(DumpValue(cells->GetValue(7, 0)), "Integer:32");
  EXPECT_EQ(cells->GetValue(10, 0).VType(), varDate);
  EXPECT_DOUBLE_EQ(cells->GetValue(10, 0).AsDate(), EncodeDate(2024, 3, 1) + EncodeTime(12, 34, 56, 0));
  EXPECT_EQ(DumpValue(cells->GetValue(12, 0)), "Integer:" + std::to_string(report.size()));
  // Only the stated 6 of the 10 bytes are taken.
  EXPECT_EQ(Bytes(cells->GetValue(1, 1)), std::string("\x89PNG\0\0", 6));
  // The storage arrives as the image of a copy of it, with every stream.
  TStreamMap streams;
  ASSERT_EQ(ReadCompoundStreams(Bytes(cells->GetValue(1, 2)), streams), S_OK);
  EXPECT_EQ(streams, (TStreamMap{{"Workbook", "cells"}, {"Sub/Notes", "n"}}));
  // The attachment with no medium keeps its name and has empty contents.
  EXPECT_EQ(DumpValue(cells->GetValue(0, 3)), "gone.dat");
  EXPECT_TRUE(cells->GetValue(1, 3).IsEmpty());
  // Column 13 is False on every row here; in FlagsFillTheirColumnsOnly, whose descriptor carries
  // FD_LINKUI, it is True.
  for (Integer row = 0; row < 4; ++row) EXPECT_EQ(DumpValue(cells->GetValue(13, row)), "Boolean:False");
}

TEST_F(MailPaste, AMessageKeepsEveryByteOfItsBlock) {
  // 44 bytes, two trailing zeros included, all kept in a single 1x1 cell.
  const std::string mail("From: a@example.org\r\nSubject: Hi\r\n\r\nBody\r\n\0\0", 44);
  Paste(MailProgramMessage(mail));
  ComPtr<IkuvPropCells> cells = Cells(pasted);
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->ColCount(), 1);
  EXPECT_EQ(cells->RowCount(), 1);
  EXPECT_EQ(cells->GetValue(0, 0).AsString(), mail);
  EXPECT_EQ(VarToStr(cells->GetProperty("CompName")), "Message");
}

TEST_F(MailPaste, AFileTooBigStopsThePaste) {
  TMailAttachment big{MakeFileDescriptor("huge.iso", FD_FILESIZE), "x", TYMED_HGLOBAL};
  // The stated size alone raises "File too big", though the block holds one byte; the error leaves
  // Perform, and nothing is pasted.
  big.descriptor.nFileSizeLow = 0x10000000;
  OleSetClipboard(MailProgramAttachments({big}).get());
  try {
    control->Perform(WM_PASTE, 0, 0);
    ADD_FAILURE() << "no error";
  } catch (const EkuvError& e) {
    EXPECT_EQ(e.Message(), "File too big");
  }
  EXPECT_FALSE(pasted);
}

TEST_F(MailPaste, SavedAttachmentsStayInTheirFolderAndReplaceNothing) {
  TempFolder folder;
  ASSERT_TRUE(WriteWholeFile(folder / "kept.txt", "mine"));
  std::vector<TMailAttachment> offered;
  // Only notes.txt may be saved: kept.txt exists already, and each of the rest carries a parent
  // part, a root, a drive, a backslash, a double dot, a control character or no name at all.
  for (const char* name : {"notes.txt", "kept.txt", "../escape.txt", "/etc/passwd", "C:evil.txt", "sub\\x.txt",
                           "a..b", "bell\x07.txt", ""})
    offered.push_back({MakeFileDescriptor(name), std::string("from mail: ") + name, TYMED_HGLOBAL});
  Paste(MailProgramAttachments(offered));
  ComPtr<IkuvPropCells> cells = Cells(pasted);
  ASSERT_TRUE(cells);
  std::vector<TSavedFile> saved = SaveVirtualFiles(cells.get(), folder.Path());
  ASSERT_EQ(saved.size(), offered.size());
  EXPECT_TRUE(saved[0].saved) << saved[0].why;
  EXPECT_EQ(ReadWholeFile(folder / "notes.txt"), "from mail: notes.txt");
  EXPECT_EQ(saved[1].why, "exists already");
  EXPECT_EQ(ReadWholeFile(folder / "kept.txt"), "mine");
  for (size_t i = 2; i < saved.size(); ++i) {
    EXPECT_FALSE(saved[i].saved) << saved[i].name;
    EXPECT_FALSE(saved[i].why.empty()) << saved[i].name;
  }
  // Reading beside the folder finds nothing from the mail.
  EXPECT_EQ(ReadWholeFile(folder.Path() + "/../escape.txt"), "");
}

// The descriptor's flags decide which columns are filled.
TEST(FileContents, FlagsFillTheirColumnsOnly) {
  TkuvInFileContents format(nullptr);
  FILEDESCRIPTORA d = MakeFileDescriptor("a.lnk", FD_CLSID | FD_SIZEPOINT | FD_LINKUI | FD_CREATETIME | FD_ACCESSTIME);
  d.clsid = StringToGUID("{00021401-0000-0000-C000-000000000046}");
  d.sizel = {32, 16};
  d.pointl = {-5, 7};
  d.ftCreationTime = Ticks(0);  // no time: the cell stays empty
  d.ftLastAccessTime = Ticks(kMarch2024);
  d.dwFileAttributes = 0x20;    // not flagged: not shown
  d.nFileSizeLow = 99;          // not flagged: not shown
  // A descriptor with no medium. The dump reads in order: name, contents, CLSID, size, point,
  // attributes, then the creation, access and write times, then column 11, the file size and the
  // link flag.
  ComPtr<IUnknown> data = format.SetData(MailProgramAttachments({{d, "", 0}}));
  EXPECT_EQ(DumpCells(data.get()),
            "14x1: a.lnk | <> | {00021401-0000-0000-C000-000000000046} | Integer:32 | Integer:16 | Integer:-5 | "
            "Integer:7 | <> | <> | Date:3/1/2024 12:34:56 PM | <> | <> | <> | Boolean:True");
}

TEST(FileContents, AnEmptyGroupAndAMissingFormat) {
  TkuvInFileContents format(nullptr);
  format.SetName("Files");
  // An empty group still gives a 14-column table, with no rows and the format's name.
  ComPtr<IUnknown> data = format.SetData(MailProgramAttachments({}));
  ComPtr<IkuvPropCells> cells = Cells(data);
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->ColCount(), 14);
  EXPECT_EQ(cells->RowCount(), 0);
  EXPECT_EQ(VarToStr(cells->GetProperty("CompName")), "Files");
  // Data without the file group yields no table.
  EXPECT_FALSE(format.SetData(MailProgramMessage("x")));
}

TEST(FileContents, GlobalMemoryWithoutASizeIsTakenWhole) {
  TkuvInFileContents format(nullptr);
  ComPtr<IUnknown> data =
      format.SetData(MailProgramAttachments({{MakeFileDescriptor("all.bin"), std::string("ab\0c", 4), TYMED_HGLOBAL}}));
  ComPtr<IkuvPropCells> cells = Cells(data);
  ASSERT_TRUE(cells);
  EXPECT_EQ(VarToStr(cells->GetValue(1, 0)), "61620063");
}

TEST(FileContents, TimesALocalDosStampCannotHoldStayEmpty) {
  struct OffsetGuard {
    LONG old = GetLocalTimeOffset();
    ~OffsetGuard() { SetLocalTimeOffset(old); }
  } guard;
  // With the local offset at -60, times read an hour earlier: the March stamp gives 11:34:56,
  // against 12:34:56 in the fixture test.
  SetLocalTimeOffset(-60);
  TkuvInFileContents format(nullptr);
  std::vector<TMailAttachment> offered;
  // Zero, a time that falls in 1979 locally, one past 2107, and 2^63 all lie outside a local DOS
  // stamp's range of 1980 to 2107.
  for (uint64_t t : {uint64_t{0}, uint64_t{119600064000000000} /* 1980-01-01 UTC, 1979 locally */,
                     uint64_t{159992928000000000} + 36000000000 /* 2108 */, uint64_t{1} << 63, kMarch2024}) {
    FILEDESCRIPTORA d = MakeFileDescriptor("t", FD_WRITESTIME);
    d.ftLastWriteTime = Ticks(t);
    offered.push_back({d, "", 0});
  }
  ComPtr<IkuvPropCells> cells = Cells(format.SetData(MailProgramAttachments(offered)));
  ASSERT_TRUE(cells);
  for (Integer row = 0; row < 4; ++row) EXPECT_TRUE(cells->GetValue(10, row).IsEmpty()) << row;
  EXPECT_DOUBLE_EQ(cells->GetValue(10, 4).AsDate(), EncodeDate(2024, 3, 1) + EncodeTime(11, 34, 56, 0));
}

// Damaged groups: a clear error, never a read outside the block.
TEST(FileContents, DamagedGroupBlocks) {
  const std::string one = FileGroupBlock({MakeFileDescriptor("one.txt")});
  std::string countTooLarge = one;
  countTooLarge[0] = 2;
  std::string hugeCount = one;
  // All four count bytes are 0xFF, a count of 4294967295.
  std::memset(hugeCount.data(), 0xFF, 4);
  struct Case {
    const char* name;
    std::string block;
    const char* error;
  } cases[] = {
      {"empty block", "", "Files: damaged file group descriptor: 0 bytes, expected at least 4"},
      {"count cut short", std::string("\1\0", 2), "Files: damaged file group descriptor: 2 bytes, expected at least 4"},
      {"one descriptor less than the count",
       countTooLarge, "Files: damaged file group descriptor: 2 files need 668 bytes, the block has 336"},
      {"count near 2^32", hugeCount,
       "Files: damaged file group descriptor: 4294967295 files need 1425929141944 bytes, the block has 336"},
      {"descriptor cut short", one.substr(0, 200),
       "Files: damaged file group descriptor: 1 files need 336 bytes, the block has 200"},
  };
  // Each error names the format, the size needed and the size found: 4 + 2 × 332 = 668 bytes for
  // two files, and 4 + 4294967295 × 332 = 1425929141944 for the largest count, a figure that does
  // not wrap.
  TkuvInFileContents format(nullptr);
  format.SetName("Files");
  for (const Case& c : cases) {
    ComPtr<TStandardDataObject> offered(new TStandardDataObject);
    // The block as the program made it, exactly as long as it is.
    offered->Add(static_cast<CLIPFORMAT>(format.ClipFormat()), c.block);
    try {
      format.SetData(offered);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const EkuvError& e) {
      EXPECT_EQ(e.Message(), c.error) << c.name;
    }
  }
  // A name that fills its whole field ends there.
  FILEDESCRIPTORA full = MakeFileDescriptor(std::string(300, 'n'));
  ComPtr<IkuvPropCells> cells = Cells(format.SetData(MailProgramAttachments({{full, "", 0}})));
  ASSERT_TRUE(cells);
  // The 300-character name fills the 260-byte field without a zero and is read as those 260 bytes.
  EXPECT_EQ(cells->GetValue(0, 0).AsString(), std::string(260, 'n'));
}

// A program's stream that never ends: the contents stop at the size limit.
class EndlessStream : public TInterfaced<IStream> {
 public:
  // Fills every request with 'z' and reports all of it read, so the stream never ends; total
  // counts the bytes handed out.
  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    std::memset(buffer, 'z', count);
    total += count;
    if (read) *read = count;
    return S_OK;
  }
  HRESULT Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
  // Every seek reports position 0.
  HRESULT Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER* position) override {
    if (position) *position = 0;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
  HRESULT Clone(IStream**) override { return E_NOTIMPL; }
  uint64_t total = 0;
};

class EndlessAttachment : public TStandardDataObject {
 public:
  // Serves the endless stream for a file-contents stream request and passes any other request to
  // the base.
  HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) override {
    if (format->cfFormat != RegisterClipboardFormatA(CFSTR_FILECONTENTS) || !(format->tymed & TYMED_ISTREAM))
      return TStandardDataObject::GetData(format, medium);
    // pUnkForRelease stays null, so the receiver releases the stream along with the medium; the
    // data object therefore adds a reference first.
    stream->AddRef();
    *medium = STGMEDIUM{};
    medium->tymed = TYMED_ISTREAM;
    medium->pstm = stream.get();
    return S_OK;
  }
  ComPtr<EndlessStream> stream{new EndlessStream};
};

TEST(FileContents, AStreamIsReadNoFurtherThanTheSizeLimit) {
  ComPtr<EndlessAttachment> offered(new EndlessAttachment);
  offered->Add(static_cast<CLIPFORMAT>(RegisterClipboardFormatA(CFSTR_FILEDESCRIPTORA)),
               FileGroupBlock({MakeFileDescriptor("endless")}));
  // An empty file-contents flavour, so the format is listed; GetData above supplies the stream.
  offered->Add(static_cast<CLIPFORMAT>(RegisterClipboardFormatA(CFSTR_FILECONTENTS)), "", TYMED_ISTREAM, 0);
  TkuvInFileContents format(nullptr);
  try {
    format.SetData(offered);
    ADD_FAILURE() << "no error";
  } catch (const EkuvError& e) {
    EXPECT_EQ(e.Message(), "File too big");
  }
  // The test allows at most 64 KiB read past kuvMaxFileContentsSize.
  EXPECT_LE(offered->stream->total, kuvMaxFileContentsSize + 64 * 1024);
}

}  // namespace
