/*
 * Checks the clipboard formats that carry BIFF workbooks: their names, the clipboard format the
 * BIFF8 reader and writer share, how the writer wraps a table's workbook stream in a compound file
 * in global memory, how the readers find the Workbook or Book stream of an offered compound file
 * and turn it into cells, and what each side refuses. Comparing GlobalBlockCount before and after
 * shows that the global memory made on the way is released, also when a call raises.
 */
#include "formats/biff_formats.h"

#include <gtest/gtest.h>


#include "biff/biff_test_util.h"
#include "ole/data_object.h"
#include "ole/global_memory.h"
#include "rtl/exceptions.h"
#include "support/compound_file_helpers.h"

namespace {

// Another program's data object offering Bytes as the given format in global memory.
ComPtr<IDataObject> Offer(const TkuvFormat& format, const std::string& bytes) {
  // Only the format's clipboard format number is used, so the BIFF5 reader can be offered its own
  // format the same way.
  auto* object = new TStandardDataObject;
  object->Add(format.FormatEtc().cfFormat, bytes);
  return ComPtr<IDataObject>(object);
}

TEST(BiffFormats, NamesAndStreams) {
  TkuvInBiff5 in5(nullptr);
  TkuvInBiff8 in8(nullptr);
  TkuvOutBiff8 out(nullptr);
  EXPECT_EQ(in5.FormatName(), "Biff5");
  EXPECT_EQ(in5.PasteSpecialResult(), "MS Excel 5.0 Format");
  EXPECT_EQ(in8.FormatName(), "Biff8");
  EXPECT_EQ(in8.PasteSpecialName(), "Biff8");
  EXPECT_EQ(in8.PasteSpecialResult(), "MS Excel 97 Format");
  EXPECT_EQ(out.FormatName(), "Biff8");
  EXPECT_EQ(out.DisplayStyle(), "Biff8");
  EXPECT_FALSE(out.CopyAlignment());
  EXPECT_FALSE(out.CopyFont());
  // A copy made by the writer can only be pasted by the reader if both use this one clipboard
  // format.
  EXPECT_EQ(in8.FormatEtc().cfFormat, out.FormatEtc().cfFormat);
}

TEST(BiffFormats, GetDataMakesACompoundFileThatSetDataReads) {
  // Titles become row 0 of the table read back, so RowCount is 2; GetValue takes the column first,
  // so (0, 1) is the 1.5.
  ComPtr<TkuvHeadedCells> cells = new TkuvHeadedCells(2, 1);
  cells->SetTitle(0, "A");
  cells->SetTitle(1, "B");
  cells->SetValue(0, 0, Variant(1.5));
  cells->SetValue(1, 0, Variant("text"));
  TkuvOutBiff8 out(nullptr);
  size_t blocks = GlobalBlockCount();
  STGMEDIUM medium;
  ASSERT_EQ(out.GetData(ComPtr<IUnknown>(cells->AsUnknown()), out.FormatEtc(), medium, false),
            S_OK);
  EXPECT_EQ(medium.tymed, TYMED_HGLOBAL);
  std::string image = GlobalBytes(medium.hGlobal);
  ReleaseStgMedium(&medium);
  EXPECT_EQ(GlobalBlockCount(), blocks);
  TStreamMap streams;
  ASSERT_EQ(ReadCompoundStreams(image, streams), S_OK);
  ASSERT_EQ(streams.count("Workbook"), 1u);
  // The compound file adds nothing to the record stream: its Workbook stream equals what
  // SaveToStream writes for the same cells.
  TMemoryStream bare;
  out.SaveToStream(&bare, cells->AsCells());
  EXPECT_EQ(streams["Workbook"],
            std::string(static_cast<const char*>(bare.Memory()), static_cast<size_t>(bare.Size())));

  TkuvInBiff8 in(nullptr);
  in.SetName("BiffIn");
  ComPtr<IkuvPropCells> back = in.SetData(Offer(in, image)).As<IkuvPropCells>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->RowCount(), 2);
  EXPECT_TRUE(SameVariant(Variant("B"), back->GetValue(1, 0)));
  EXPECT_TRUE(SameVariant(Variant(1.5), back->GetValue(0, 1)));
  EXPECT_TRUE(SameVariant(Variant("text"), back->GetValue(1, 1)));
  EXPECT_TRUE(SameVariant(Variant("BiffIn"), back->GetProperty("CompName")));
  EXPECT_EQ(GlobalBlockCount(), blocks);
}

TEST(BiffFormats, GetDataRefusals) {
  TkuvOutBiff8 out(nullptr);
  STGMEDIUM medium;
  FORMATETC wrong = out.FormatEtc();
  // Only TYMED_HGLOBAL is served; a stream medium is refused and the medium is left marked
  // TYMED_NULL.
  wrong.tymed = TYMED_ISTREAM;
  ComPtr<TkuvCells> cells = new TkuvCells(1, 1);
  EXPECT_EQ(out.GetData(ComPtr<IUnknown>(cells->AsUnknown()), wrong, medium, false),
            DV_E_FORMATETC);
  EXPECT_EQ(medium.tymed, TYMED_NULL);
  ComPtr<TkuvLink> link = new TkuvLink;
  size_t blocks = GlobalBlockCount();
  EXPECT_THROW(out.GetData(ComPtr<IUnknown>(link->AsUnknown()), out.FormatEtc(), medium, false),
               EIntfCastError);
  // 300 columns exceed the 256 of a BIFF8 worksheet; the message starts with the name set just
  // before, then the table's size.
  ComPtr<TkuvCells> huge = new TkuvCells(300, 1);
  out.SetName("Out");
  try {
    out.GetData(ComPtr<IUnknown>(huge->AsUnknown()), out.FormatEtc(), medium, false);
    ADD_FAILURE() << "no error for 300 columns";
  } catch (const EkuvError& e) {
    EXPECT_EQ(e.Message().rfind("Out: A table of 1 rows and 300 columns", 0), 0u) << e.Message();
  }
  EXPECT_EQ(GlobalBlockCount(), blocks);
}

TEST(BiffFormats, SetDataWithoutTheWorkbookStreamRaisesTheOleErrorAndReleases) {
  // A BIFF5 workbook ("Book") offered under the BIFF8 format.
  std::string image = BuildCompoundFile({{"Book", std::string(20, '\0')}});
  TkuvInBiff8 in(nullptr);
  size_t blocks = GlobalBlockCount();
  ComPtr<IDataObject> offer = Offer(in, image);
  try {
    in.SetData(offer);
    ADD_FAILURE() << "no error";
  } catch (const EOleSysError& e) {
    EXPECT_EQ(e.ErrorCode(), STG_E_FILENOTFOUND);
  }
  EXPECT_EQ(GlobalBlockCount(), blocks);
  // Not a compound file at all.
  EXPECT_THROW(in.SetData(Offer(in, "plain text, not a workbook")), EOleSysError);
  EXPECT_EQ(GlobalBlockCount(), blocks);
  // A data object without the format gives nil.
  auto* other = new TStandardDataObject;
  // Format 1 is not the reader's, so SetData finds nothing and returns an empty pointer instead of
  // raising.
  other->Add(1, "text");
  EXPECT_FALSE(in.SetData(ComPtr<IDataObject>(other)));
}

TEST(BiffFormats, Biff5WorkbookInTheBookStream) {
  std::string book;
  // Writes each record header by hand in little-endian order: the code's low byte first, then the
  // data length the same way, then the data.
  auto rec = [&](uint16_t code, std::string data) {
    book += static_cast<char>(code & 0xFF);
    book += static_cast<char>(code >> 8);
    book += static_cast<char>(data.size() & 0xFF);
    book += static_cast<char>(data.size() >> 8);
    book += data;
  };
  using namespace std::string_literals;
  // BOF version 0x0500, type 5 for the globals, and after its EOF a BOF of type 0x10 for the
  // worksheet.
  rec(0x0809, "\x00\x05\x05\x00\x00\x00\x00\x00"s);
  rec(0x000A, "");
  rec(0x0809, "\x00\x05\x10\x00\x00\x00\x00\x00"s);
  rec(0x0200, "\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00"s);
  // LABEL at row 0, column 0, XF 0: a 16-bit count of 3 and the 8-bit characters, with no flags
  // byte in BIFF5.
  rec(0x0204, "\x00\x00\x00\x00\x00\x00\x03\x00old"s);
  rec(0x000A, "");
  TkuvInBiff5 in(nullptr);
  // TkuvInBiff5 looks for the Book stream, where the BIFF8 reader looks for Workbook.
  ComPtr<IkuvCells> cells = in.SetData(Offer(in, BuildCompoundFile({{"Book", book}}))).As<IkuvCells>();
  ASSERT_TRUE(cells);
  EXPECT_TRUE(SameVariant(Variant("old"), cells->GetValue(0, 0)));
}

}  // namespace
