// Our HTML as LibreOffice Calc reads it: the document converted to a workbook by soffice, the
// workbook read back by the BIFF reader, values and types checked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "formats/biff_formats.h"
#include "formats/cells_dump.h"
#include "formats/html_format.h"
#include "ole/data_object.h"
#include "rtl/codepage.h"
#include "rtl/sysutils.h"
#include "support/temp_folder.h"

namespace {

TEST(HtmlInterop, LibreOfficeCalcKeepsValuesAndTypes) {
  // Cell strings below are UTF-8 bytes, so the ANSI page is UTF-8 while the document is built; the
  // last line puts back 1252.
  SetACP(CP_UTF8);
  // Four columns, two rows; keep holds the reference, so the cells live until the test ends.
  auto* cells = new TkuvHeadedCells(4, 2);
  ComPtr<IkuvHeadedCells> keep(cells->AsHeaded());
  const char* titles[] = {"Name", "Amount", "When", "Flag"};
  for (int c = 0; c < 4; ++c) cells->SetTitle(c, titles[c]);
  cells->SetAlignment(1, taRightJustify);
  cells->SetValue(0, 0, Variant("Fish & <Chips>"));
  cells->SetValue(1, 0, Variant(int32_t{42}));
  // Dates are day serials; 45351.5625 is the same day at 13:30, since 0.5625 × 24 = 13.5 hours.
  cells->SetValue(2, 0, Variant::Date(45351));
  cells->SetValue(3, 0, Variant(true));
  cells->SetValue(0, 1, Variant("Caf\xc3\xa9\nsecond line"));
  // Currency counts ten-thousandths: 12345000 / 10000 = 1234.5, the number Calc is expected to
  // give back.
  cells->SetValue(1, 1, Variant(Currency{12345000}));
  cells->SetValue(2, 1, Variant::Date(45351.5625));
  cells->SetValue(3, 1, Variant(false));
  cells->SetDisplayFormat(2, "Text", Variant("dd/mm/yyyy"));

  // The rendered string can carry text before the document, so only the part from "<html>" on is
  // written for soffice.
  const String block = TkuvOutHtml(nullptr).GetString(cells->AsUnknown());
  const size_t startHtml = block.find("<html>");
  ASSERT_NE(startHtml, String::npos);
  TempFolder folder;
  ASSERT_TRUE(WriteWholeFile(folder / "ours.html", block.substr(startHtml)));
  // A profile inside the temp folder keeps soffice off the user's own; the StarCalc HTML filter
  // makes Calc, not Writer, import the file, and --convert-to writes ours.xls beside it.
  const std::string command = "cd '" + folder.Path() + "' && soffice --headless -env:UserInstallation=file://" +
                              folder.Path() + "/profile --infilter='HTML (StarCalc)' --convert-to xls ours.html" +
                              " >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << "soffice did not run (install libreoffice-calc-nogui)";
  const std::string workbook = ReadWholeFile(folder / "ours.xls");
  // The header of an OLE compound file alone is 512 bytes, so a smaller file cannot be a workbook.
  ASSERT_GT(workbook.size(), 512u) << "soffice wrote no workbook";

  TkuvInBiff8 in(nullptr);
  auto* object = new TStandardDataObject;
  object->Add(in.FormatEtc().cfFormat, workbook);
  ComPtr<IkuvCells> back = in.SetData(ComPtr<IDataObject>(object)).As<IkuvCells>();
  ASSERT_TRUE(back);
  ASSERT_EQ(back->ColCount(), 4) << DumpCells(back.get());
  // Three rows: Calc makes the titles row 0, so source data row r is row r + 1 here.
  ASSERT_EQ(back->RowCount(), 3) << DumpCells(back.get());
  struct Want {
    int col, row;
    Variant value;
  } wants[] = {
      {0, 0, Variant("Name")},
      {3, 0, Variant("Flag")},
      {0, 1, Variant("Fish & <Chips>")},
      {1, 1, Variant(int32_t{42})},
      // The date's shown text is its display format's; Calc keeps the value and a date format.
      {2, 1, Variant::Date(45351)},
      {3, 1, Variant(true)},
      {0, 2, Variant("Caf\xc3\xa9\nsecond line")},
      // Calc's HTML import drops currency formats: money arrives as its number.
      {1, 2, Variant(1234.5)},
      {2, 2, Variant::Date(45351.5625)},
      {3, 2, Variant(false)},
  };
  for (const Want& w : wants) {
    Variant got = back->GetValue(w.col, w.row);
    EXPECT_EQ(got.VType(), w.value.VType()) << w.col << "," << w.row << ": " << DumpValue(got);
    EXPECT_EQ(VarToStr(got), VarToStr(w.value)) << w.col << "," << w.row;
  }
  SetACP(1252);
}

}  // namespace
