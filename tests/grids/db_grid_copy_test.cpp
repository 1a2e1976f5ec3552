// Copying from the data-aware grid: the cells it builds, the display formats sent with them,
// and what another program reads from the clipboard.
#include <gtest/gtest.h>

#include "cells/cells.h"
#include "db_grid_fixture.h"
#include "formats/rtf_format.h"
#include "ole/clipboard_formats.h"
#include "rtl/codepage.h"
#include "transfer/transfer_error.h"
#include "vcl/extctrls.h"

namespace {

class DbGridCopy : public DbGridFixture {
 protected:
  // Returns null when the controller produced no data; otherwise returns the data seen as column
  // cells.
  ComPtr<IkuvColumnarCells> Copied(TkuvKind Kind = kCopy) {
    ComPtr<IUnknown> data = ctl->GetData(Kind);
    return data ? data.As<IkuvColumnarCells>() : nullptr;
  }
};

// Unlike the string grid, the data-aware grid copies titles by default. It starts with the listed
// format classes in exactly this order.
TEST_F(DbGridCopy, PublishedSurfaceAndDefaults) {
  TkuvDbGrid fresh(nullptr);
  EXPECT_TRUE(fresh.CopyHeader());
  EXPECT_EQ(fresh.SelectLimit(), 100);
  EXPECT_EQ(fresh.DbGridOptions(), TkuvDbGridOptions{});
  EXPECT_EQ(fresh.TrueText(), "True");
  EXPECT_EQ(fresh.FalseText(), "False");
  EXPECT_EQ(fresh.TitleAliases()->Count(), 0);
  EXPECT_EQ(fresh.GetControlClass(), TCustomDBGrid::StaticClass());
  for (const char* name : {"BoolDisplayValues", "CopyHeader", "DbGridOptions", "SelectLimit", "TitleAliases",
                           "PickBorderWidth", "Formats", "Options"})
    EXPECT_NE(GetPropInfo(&fresh, name), nullptr) << name;
  EXPECT_EQ(GetPropValueText(&fresh, "CopyHeader"), "True");
  TStringList in, out;
  fresh.GetDefaultFormats(dIn, &in);
  fresh.GetDefaultFormats(dOut, &out);
  EXPECT_EQ(in.Text(), "TkuvInCells\r\nTkuvInBiff8\r\nTkuvInBiff5\r\nTkuvInUnicodeText\r\nTkuvInText\r\n");
  EXPECT_EQ(out.Text(), "TkuvOutBiff8\r\nTkuvOutRtf\r\nTkuvOutUnicodeText\r\nTkuvOutText\r\nTkuvOutCells\r\n");

  TStringList aliases;
  aliases.Add("Amount=Qty");
  fresh.SetTitleAliases(&aliases);
  aliases.Clear();
  EXPECT_EQ(fresh.TitleAliases()->Text(), "Amount=Qty\r\n") << "the controller keeps its own copy";
}

// The value splits at the first semicolon into the true and false texts, each cut to 255
// characters. Ja;Nein;Vielleicht gives Ja and Nein;Vielleicht, and an empty value restores True
// and False.
TEST_F(DbGridCopy, BoolDisplayValuesSplitAtTheFirstSemicolon) {
  struct {
    std::string values, trueText, falseText;
  } cases[] = {
      {"Yes;No", "Yes", "No"},
      {"Ja;Nein;Vielleicht", "Ja", "Nein;Vielleicht"},
      {"On", "On", ""},
      {";Off", "", "Off"},
      {std::string(300, 'x'), std::string(255, 'x'), ""},
      {"T;" + std::string(300, 'f'), "T", std::string(255, 'f')},
      {"", "True", "False"},
  };
  for (const auto& c : cases) {
    // Setting a different value first means any text the case leaves untouched would show up as a
    // failure.
    ctl->SetBoolDisplayValues("something;else");
    ctl->SetBoolDisplayValues(c.values);
    EXPECT_EQ(ctl->TrueText(), c.trueText) << c.values;
    EXPECT_EQ(ctl->FalseText(), c.falseText) << c.values;
  }
  ShowPeople(3);
  String t, f;
  ctl->SetBoolDisplayValues("Ja;Nein");
  ctl->BoolFieldDisplayValue(F("Member"), t, f);
  EXPECT_EQ(t + "/" + f, "Ja/Nein");
  SetStrProp(F("Member"), "DisplayValues", "Oui;Non");
  ctl->BoolFieldDisplayValue(F("Member"), t, f);
  EXPECT_EQ(t + "/" + f, "Oui/Non") << "the field's own texts win";
  // A field that is not boolean, such as Name, gets the controller's texts.
  ctl->BoolFieldDisplayValue(F("Name"), t, f);
  EXPECT_EQ(t + "/" + f, "Ja/Nein");
}

// From the first record, MoveBy(2) reaches record 3, whose Price is 3.75. One cell is copied
// without a title even with CopyHeader on, and it keeps the column's alignment and width.
TEST_F(DbGridCopy, ACopyOfACellCarriesItsValueWithoutTitles) {
  ShowPeople(5);
  ds->MoveBy(2);
  grid->SetSelectedIndex(2);  // Price
  ASSERT_TRUE(ctl->CopyHeader());
  auto cells = Copied();
  ASSERT_TRUE(cells);
  EXPECT_FALSE(cells.As<IkuvHeadedCells>()) << "a single cell never carries titles";
  ASSERT_EQ(cells->ColCount(), 1);
  ASSERT_EQ(cells->RowCount(), 1);
  Variant v = cells->GetValue(0, 0);
  EXPECT_EQ(VarType(v), varDouble) << "money travels as a double";
  EXPECT_DOUBLE_EQ(v.AsDouble(), 3.75);
  EXPECT_EQ(ctl->DragOriginColumn(), INT_MAX) << "a following Cut clears the current cell";
  EXPECT_EQ(cells->GetAlignment(0), taRightJustify);
  EXPECT_EQ(cells->GetWidth(0), Column("Price")->Width());
}

// Records 9, 2 and 5 are marked in that order while the current record becomes 13, and the copy
// holds 2, 5 and 9. Hiding Member leaves Name, Qty, Price and Born.
TEST_F(DbGridCopy, SelectedRowsAreCopiedInDatasetOrderWithTitles) {
  ShowPeople(20);
  grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
  grid->Columns()->SetState(csCustomized);
  Column("Member")->SetVisible(false);
  // Rows selected from the bottom up still copy in dataset order.
  for (int qty : {9, 2, 5}) {
    ds->First();
    ds->MoveBy(qty - 1);
    grid->SelectedRows()->SetCurrentRowSelected(true);
  }
  ds->First();
  ds->MoveBy(12);  // far from the copied rows: the view must not change
  const int activeRow = grid->Row();
  auto cells = Copied();
  ASSERT_TRUE(cells);
  ComPtr<IkuvHeadedCells> headed = cells.As<IkuvHeadedCells>();
  ASSERT_TRUE(headed);
  ASSERT_EQ(cells->ColCount(), 4) << "the invisible column is left out";
  ASSERT_EQ(cells->RowCount(), 3);
  EXPECT_EQ(headed->GetTitle(0), "Name");
  EXPECT_EQ(headed->GetTitle(3), "Born");
  const int expected[] = {2, 5, 9};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(VarToStr(cells->GetValue(0, r)), "P" + std::to_string(expected[r]));
    EXPECT_EQ(cells->GetValue(1, r).AsInteger(), expected[r]);
    EXPECT_EQ(VarType(cells->GetValue(3, r)), varDate);
  }
  EXPECT_EQ(Qty(), 13) << "the current record stays";
  EXPECT_EQ(grid->Row(), activeRow) << "at its screen row";
}

// With dgRowSelect and no row marked, only the current record 2 is copied. There are six columns,
// five fields plus Extra, and both the emptied Name and the fieldless Extra copy as null.
TEST_F(DbGridCopy, TheCurrentRowUnderRowSelectAndNullsForEmptyTextsAndFieldlessColumns) {
  ShowPeople(4);
  grid->SetOptions(grid->Options() + TDBGridOptions{dgRowSelect});
  ds->MoveBy(1);
  ds->Edit();
  F("Name")->SetAsString("");
  ds->Post();
  TColumn* extra = grid->Columns()->Add();  // a column without a field and without a grid text
  extra->Title()->SetCaption("Extra");
  auto cells = Copied();
  ASSERT_TRUE(cells);
  ASSERT_EQ(cells->RowCount(), 1);
  ASSERT_EQ(cells->ColCount(), 6);
  // Null cells read back as Unassigned.
  EXPECT_TRUE(cells->GetValue(0, 0).IsEmpty()) << "an empty string field copies as Null";
  EXPECT_EQ(cells->GetValue(1, 0).AsInteger(), 2);
  EXPECT_TRUE(cells->GetValue(5, 0).IsEmpty());
  EXPECT_EQ(VarType(cells->GetValue(4, 0)), varBoolean);
}

// A grid that supplies texts for its columns without a field.
class TTextGrid : public TDBGrid {
 public:
  using TDBGrid::TDBGrid;
  TkuvColumnTextFunc text = [](TColumn* Column, String& Text) { Text = "row of " + Column->Title()->Caption(); };

 protected:
  // Answers the ZvGetGridFunc query for column texts. An LParam of 0 only asks whether the
  // function exists and gets 1; any other LParam gets the address of the text function. All other
  // messages go to TDBGrid.
  void Dispatch(TMessage& Message) override {
    if (Message.Msg == ZvGetGridFunc && Message.WParam == kuvGridFuncColumnText) {
      Message.Result = Message.LParam == 0 ? 1 : reinterpret_cast<LRESULT>(&text);
      return;
    }
    TDBGrid::Dispatch(Message);
  }
};

// The controller is pointed at this grid, so the fieldless Calc column, last in the row, takes its
// text from the grid's function.
TEST_F(DbGridCopy, AGridSuppliesTextsForColumnsWithoutAField) {
  auto* textGrid = new TTextGrid(form);
  textGrid->SetParent(form);
  textGrid->SetBounds(10, 200, 400, 150);
  textGrid->SetDataSource(source);
  ctl->SetControl(textGrid);
  ShowPeople(2);
  textGrid->SetOptions(textGrid->Options() + TDBGridOptions{dgRowSelect});
  textGrid->Columns()->Add()->Title()->SetCaption("Calc");
  textGrid->SetFocus();
  auto cells = Copied();
  ASSERT_TRUE(cells);
  EXPECT_EQ(VarToStr(cells->GetValue(cells->ColCount() - 1, 0)), "row of Calc");
}

// The blob field copies as the grid's placeholder text, not as its bytes. The memo copies as its
// text.
TEST_F(DbGridCopy, BinaryFieldsTravelAsTheirDisplayText) {
  auto* m = new TMemoryDataSet(form);
  m->FieldDefs().Add("Picture", ftBlob);
  m->FieldDefs().Add("Notes", ftMemo);
  m->Open();
  m->Append();
  m->FieldByName("Picture")->SetAsString(String("\x89PNG\0\x01", 6));
  m->FieldByName("Notes")->SetAsString("first line");
  m->Post();
  Show(m);
  grid->SetOptions(grid->Options() + TDBGridOptions{dgRowSelect});
  auto cells = Copied();
  ASSERT_TRUE(cells);
  EXPECT_EQ(VarToStr(cells->GetValue(0, 0)), "(BLOB)");
  EXPECT_EQ(VarToStr(cells->GetValue(1, 0)), "first line");
}

// The dataset's own error reaches the caller wrapped in EkuvError, with its message kept.
TEST_F(DbGridCopy, AClosedDatasetRaisesTheTransferError) {
  ShowPeople(2);
  ds->Close();
  try {
    ctl->GetData(kCopy);
    FAIL() << "no error";
  } catch (const EkuvError& e) {
    EXPECT_NE(std::string(e.Message()).find("Cannot perform this operation on a closed dataset"), std::string::npos)
        << e.Message();
  }
}

TEST_F(DbGridCopy, DisplayFormatsOfTheFieldTypes) {
  ShowPeople(1);
  auto* m = static_cast<TMemoryDataSet*>(ds);
  (void)m;
  TFormatSettings& fs = FormatSettings();
  struct Case {
    const char* field;
    const char* displayFormat;  // the field's DisplayFormat or DisplayValues, nullptr to leave
    const char* style;
    Variant expected;
  };
  // Without a field format, Qty and Price give no text format and Born gets the date pattern.
  // Member gets the controller's True;False for text but nothing for Biff8. Price has a currency
  // pattern for the workbook, and the unknown style Html gives nothing.
  const Case cases[] = {
      {"Qty", nullptr, "Text", Variant()},
      {"Qty", "#,##0", "Text", Variant("#,##0")},
      {"Qty", "#,##0", "Biff8", Variant("#,##0")},
      {"Born", nullptr, "Text", Variant("M/d/yyyy")},
      {"Born", "dd.mm.yyyy", "Biff8", Variant("dd.mm.yyyy")},
      {"Member", nullptr, "Text", Variant("True;False")},
      {"Member", "Y;N", "Text", Variant("Y;N")},
      {"Member", nullptr, "Biff8", Variant()},
      {"Price", nullptr, "Text", Variant()},
      {"Price", nullptr, "Biff8", Variant(WideString(u"[$$-409]* _(#,##0.00_);[$$-409]* (#,##0.00)"))},
      {"Name", nullptr, "Text", Variant()},
      {"Qty", "0", "Html", Variant()},
  };
  // Each case sets the field's format, queries the controller, then clears the format so the next
  // case starts without one. The boolean Member field uses DisplayValues; the others use
  // DisplayFormat.
  for (const Case& c : cases) {
    if (c.displayFormat) {
      const char* prop = F(c.field)->DataType() == ftBoolean ? "DisplayValues" : "DisplayFormat";
      SetStrProp(F(c.field), prop, c.displayFormat);
    }
    Variant got = ctl->DisplayFormat(Column(c.field), c.style);
    EXPECT_EQ(VarType(got), VarType(c.expected)) << c.field << " " << c.style;
    EXPECT_EQ(VarToStr(got), VarToStr(c.expected)) << c.field << " " << c.style;
    if (c.displayFormat) {
      const char* prop = F(c.field)->DataType() == ftBoolean ? "DisplayValues" : "DisplayFormat";
      SetStrProp(F(c.field), prop, "");
    }
  }
  // A missing column gives an empty variant.
  EXPECT_TRUE(ctl->DisplayFormat(nullptr, "Text").IsEmpty());

  // Money under other locales.
  struct Money {
    Byte currencyFormat, negCurrFormat, decimals;
    const char* symbol;
    LCID locale;
    const char* expected;
  } money[] = {
      {0, 0, 2, "$", 1033, "[$$-409]* _(#,##0.00_);[$$-409]* (#,##0.00)"},
      {3, 8, 2, "\x80", 1031, "#,##0.00\\ [$\xE2\x82\xAC-407];-#,##0.00\\ [$\xE2\x82\xAC-407]"},
      {2, 1, 0, "kr", 1053, "[$kr-41D] * #,##0;[$kr-41D] * -#,##0"},
      {1, 15, 1, "F", 1036, "_(#,##0.0_)[$F-40C];(#,##0.0)[$F-40C]"},
  };
  // Each row sets the currency settings and compares the Biff8 pattern as UTF-8.
  // SetDefaultFormatSettings below puts the global settings back for the later checks.
  for (const Money& c : money) {
    fs.CurrencyFormat = c.currencyFormat;
    fs.NegCurrFormat = c.negCurrFormat;
    fs.CurrencyDecimals = c.decimals;
    fs.CurrencyString = c.symbol;
    fs.Locale = c.locale;
    EXPECT_EQ(WideToAnsi(VarToWideStr(ctl->DisplayFormat(Column("Price"), "Biff8")), CP_UTF8), c.expected);
  }
  SetDefaultFormatSettings();

  // Times: AMPM becomes AM/PM for the workbook, the field's own format is kept for text.
  auto* t = new TMemoryDataSet(form);
  t->FieldDefs().Add("At", ftTime);
  t->FieldDefs().Add("Stamp", ftDateTime);
  Show(t);
  // Only the upper-case AMPM is turned into AM/PM; lower-case ampm is kept. Without a field
  // format, the text style gets a default time pattern, and Biff8 ignores Stamp's own yyyy.
  SetStrProp(F("At"), "DisplayFormat", "h:mm AMPM");
  EXPECT_EQ(VarToStr(ctl->DisplayFormat(Column("At"), "Biff8")), "h:mm AM/PM");
  EXPECT_EQ(VarToStr(ctl->DisplayFormat(Column("At"), "Text")), "h:mm AMPM");
  SetStrProp(F("At"), "DisplayFormat", "h:mm ampm");
  EXPECT_EQ(VarToStr(ctl->DisplayFormat(Column("At"), "Biff8")), "h:mm ampm");
  SetStrProp(F("At"), "DisplayFormat", "");
  EXPECT_EQ(VarToStr(ctl->DisplayFormat(Column("At"), "Text")), "h:mm:ss AMPM");
  SetStrProp(F("Stamp"), "DisplayFormat", "yyyy");
  EXPECT_EQ(VarToStr(ctl->DisplayFormat(Column("Stamp"), "Biff8")), "M/d/yyyy h:mm AM/PM")
      << "the workbook takes the locale's date and time";

  // The event has the last word, also for styles the controller does not know.
  ctl->OnDbDisplayFormat = [](TObject*, TColumn*, const String& Style, Variant& Format) {
    // The handler changes only the Html style and leaves the controller's result for the others.
    if (Style == "Html") Format = Variant("<b>");
  };
  EXPECT_EQ(VarToStr(ctl->DisplayFormat(Column("At"), "Html")), "<b>");
}

// Each display style is stored once in the copied cells, however many outgoing formats share it.
// Member, at column 4, has a text format and no Biff8 one; Born, at column 3, has M/d/yyyy.
TEST_F(DbGridCopy, EveryDisplayStyleOfTheOutgoingListOnce) {
  ShowPeople(2);
  // A second text format: two of style "Text" and one "Biff8".
  auto* second = new TkuvOutText(form);
  second->SetController(ctl);
  grid->SetOptions(grid->Options() + TDBGridOptions{dgRowSelect});
  auto cells = Copied();
  ASSERT_TRUE(cells);
  auto* table = dynamic_cast<TkuvColumnarCells*>(cells.get());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->DisplayStyles().Count(), 2);
  EXPECT_EQ(VarToStr(cells->GetDisplayFormat(4, "Text")), "True;False");
  EXPECT_TRUE(cells->GetDisplayFormat(4, "Biff8").IsEmpty());
  EXPECT_EQ(VarToStr(cells->GetDisplayFormat(3, "Biff8")), "M/d/yyyy");
}

// A copy from a grid over a SQLite table, read by another program in every format it offers.
TEST_F(DbGridCopy, ACopyOfSQLiteRowsReachesAnotherProgramInEveryFormat) {
  // Records 2 and 3 are marked and ID is hidden. WM_COPY puts every outgoing format on the
  // clipboard, and ReadClipboardAsConsumer reads each one back.
  ShowSQLitePeople(6);
  grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
  for (int qty : {2, 3}) {
    ds->First();
    ds->MoveBy(qty - 1);
    grid->SelectedRows()->SetCurrentRowSelected(true);
  }
  grid->Columns()->SetState(csCustomized);
  Column("ID")->SetVisible(false);
  SendMessage(grid->Handle(), WM_COPY, 0, 0);

  auto received = ReadClipboardAsConsumer();
  const std::string* text = FindReceived(received, CF_TEXT);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text->c_str()),
            "Name\tQty\tPrice\tBorn\tMember\r\n"
            "P2\t2\t2.5\t1/3/2020\tTrue\r\n"
            "P3\t3\t3.75\t1/4/2020\tFalse\r\n");
  const std::string* unicode = FindReceived(received, CF_UNICODETEXT);
  ASSERT_NE(unicode, nullptr);
  // CF_UNICODETEXT is UTF-16 little-endian, so the first eight bytes of Name alternate letters
  // with zero bytes.
  EXPECT_EQ(unicode->substr(0, 8), std::string("N\0a\0m\0e\0", 8));
  const std::string* rtf = FindReceived(received, static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Rich Text Format")));
  ASSERT_NE(rtf, nullptr);
  EXPECT_EQ(rtf->rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(rtf->find("3.75"), std::string::npos);
  const std::string* cellsFormat = FindReceived(received, static_cast<CLIPFORMAT>(RegisterClipboardFormatA("KuvCells")));
  EXPECT_NE(cellsFormat, nullptr);
  const std::string* biff = FindReceived(received, static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Biff8")));
  ASSERT_NE(biff, nullptr);

  // The workbook is read with xlrd, whose cell types are 2 for numbers, 3 for dates and 4 for
  // booleans. Row 0 holds the titles, and rows 1 and 2 hold the copied records.
  PeerSheet sheet = ReadWorkbookWithXlrd(*biff, folder / "copy.xls");
  auto at = [&](int r, int c) { return sheet[{r, c}]; };
  EXPECT_EQ(at(0, 0).value, "Name");
  EXPECT_EQ(at(0, 3).value, "Born");
  EXPECT_EQ(at(1, 0).value, "P2");
  EXPECT_EQ(at(1, 1).ctype, 2);
  EXPECT_EQ(at(2, 2).ctype, 2) << "money is a number";
  EXPECT_EQ(at(2, 2).value, "3.75");
  EXPECT_EQ(at(2, 2).format, "[$$-409]* _(#,##0.00_);[$$-409]* (#,##0.00)");
  EXPECT_EQ(at(1, 3).ctype, 3) << "the date column is typed";
  EXPECT_EQ(at(1, 3).format, "M/d/yyyy");
  EXPECT_EQ(at(1, 3).value, "43833.0");  // 2020-01-03
  EXPECT_EQ(at(1, 4).ctype, 4);
}

// With 200 rows and no select limit, the copy reads many rows and pumps messages meanwhile. The
// timer is already due, since the clock moved 20 ms past its 10 ms interval, so it fires during
// that copy. It disables itself so it runs once, checks that a second copy is refused, and frees
// the dataset.
TEST_F(DbGridCopy, ADatasetFreedWhileACopyPumpsMessagesEndsItCleanly) {
  ShowPeople(200);
  grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
  ctl->SetSelectLimit(-1);
  // EM_SETSEL from 0 to -1 marks every record, as the assertion confirms.
  SendMessage(grid->Handle(), EM_SETSEL, 0, -1);
  ASSERT_EQ(grid->SelectedRows()->Count(), 200);
  // A message that arrives while the rows are read: a second copy is refused, then the
  // dataset goes away.
  int asked = 0;
  auto* timer = new TTimer(form);
  timer->SetInterval(10);
  timer->SetOnTimer([&](TObject*) {
    timer->SetEnabled(false);
    ++asked;
    EXPECT_EQ(SendMessage(grid->Handle(), ZvCanCopy, 0, 0), 0) << "busy";
    // While the copy is busy, GetData gives no data instead of starting another copy.
    EXPECT_EQ(ctl->GetData(kCopy), nullptr);
    delete ds;
  });
  AdvanceClock(20);
  SendMessage(grid->Handle(), WM_COPY, 0, 0);
  // The timer freed the dataset, so the fixture's pointer is cleared.
  ds = nullptr;
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(ctl->Snapshot(), nullptr) << "nothing half-read is offered";
  EXPECT_EQ(Screen->Cursor(), crDefault);
  // The grid goes on working with another dataset.
  ShowPeople(3);
  grid->SetOptions(grid->Options() + TDBGridOptions{dgRowSelect});
  SendMessage(grid->Handle(), WM_COPY, 0, 0);
  EXPECT_EQ(ClipboardText(), "Name\tQty\tPrice\tBorn\tMember\r\nP1\t1\t1.25\t1/2/2020\tFalse\r\n");
}

}  // namespace
