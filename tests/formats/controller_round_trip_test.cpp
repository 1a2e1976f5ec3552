// Tables through the clipboard with a generic controller and the package's own cells and
// text formats, read and offered the way another program does.
#include <gtest/gtest.h>

#include <string>

#include "cells/cells.h"
#include "cells/cells_format.h"
#include "formats/cells_dump.h"
#include "formats/rtf_format.h"
#include "formats/text_formats.h"
#include "ole/clipboard.h"
#include "rtl/classes.h"
#include "support/other_program.h"
#include "transfer/win_control.h"
#include "vcl/forms.h"

namespace {

// A form with a plain custom control and a generic controller linked to it; its events hand out
// table on every copy and store whatever a paste delivers in pasted.
class ControllerRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    control = new TCustomControl(form);
    control->SetParent(form);
    controller = new TkuvWinControl(form);
    // The generic controller's own order of preference.
    for (TkuvFormat* f : std::initializer_list<TkuvFormat*>{new TkuvInCells(form), new TkuvInUnicodeText(form),
                                                            new TkuvInText(form)})
      f->SetController(controller);
    // Output formats go in with RTF first and the cells block last; the input formats above put
    // cells before text, which the paste test relies on.
    for (TkuvFormat* f : std::initializer_list<TkuvFormat*>{new TkuvOutRtf(form), new TkuvOutUnicodeText(form),
                                                            new TkuvOutText(form), new TkuvOutCells(form)})
      f->SetController(controller);
    // Every outgoing request, whatever its kind, is served from table, so a test sets table before
    // sending WM_COPY.
    controller->OnGetDataOut = [this](TObject*, TkuvOutKind, ComPtr<IUnknown>& data) { data = table; };
    controller->OnSetDataPaste = [this](TObject*, const ComPtr<IUnknown>& data) { pasted = data; };
    // Every action is enabled, so copy and paste are never refused by the update check.
    controller->OnUpdateAction = [](TObject*, TkuvUpdateAction, bool& enable) { enable = true; };
    controller->SetControl(control);
    form->HandleNeeded();
  }
  void TearDown() override {
    // Deleting the form frees the control, controller and formats made on it; the clipboard is
    // then emptied and the controller unit finalized so the next test starts clean.
    delete form;
    OleSetClipboard(nullptr);
    kuvCntrrFinalize();
  }

  TForm* form = nullptr;
  TCustomControl* control = nullptr;
  TkuvWinControl* controller = nullptr;
  ComPtr<IUnknown> table;
  ComPtr<IUnknown> pasted;
};

TEST_F(ControllerRoundTrip, ACopiedHeadedTableReadsBackInEveryFormat) {
  ComPtr<TkuvHeadedCells> cells(new TkuvHeadedCells(2, 2));
  cells->SetTitle(0, "Item");
  cells->SetTitle(1, "Qty");
  cells->SetValue(0, 0, Variant(String("Tea")));
  cells->SetValue(1, 0, Variant(Integer(3)));
  // A non-ASCII byte checks each format's conversion: Unicode text must carry it as U+00E9 and RTF
  // as a hex escape.
  cells->SetValue(0, 1, Variant(String("Caf\xE9")));
  cells->SetValue(1, 1, Variant(2.5));
  table = cells->AsUnknown();
  control->Perform(WM_COPY, 0, 0);

  std::vector<TReceivedFormat> got = ReadClipboardAsConsumer();
  const std::string* text = FindReceived(got, CF_TEXT);
  ASSERT_NE(text, nullptr);
  // The title row comes first, a tab separates cells, and CRLF ends every row including the last.
  EXPECT_STREQ(text->c_str(), "Item\tQty\r\nTea\t3\r\nCaf\xE9\t2.5\r\n");

  const std::string* unicode = FindReceived(got, CF_UNICODETEXT);
  ASSERT_NE(unicode, nullptr);
  // The bytes are read as UTF-16 code units, size / 2 of them; the substr below cuts at the first
  // null, dropping the terminator and anything after it.
  std::u16string wide(reinterpret_cast<const char16_t*>(unicode->data()), unicode->size() / 2);
  EXPECT_EQ(wide.substr(0, wide.find(u'\0')), u"Item\tQty\r\nTea\t3\r\nCaf\u00E9\t2.5\r\n");

  const std::string* rtf = FindReceived(got, static_cast<CLIPFORMAT>(RegisterClipboardFormatA("Rich Text Format")));
  ASSERT_NE(rtf, nullptr);
  // at moves to each found cell, so the cells must appear in this order, with any RTF markup
  // allowed between them.
  size_t at = 0;
  for (const char* cell : {"Item", "Qty", "Tea", "3", "Caf\\'e9", "2.5"}) {
    size_t next = rtf->find(cell, at);
    ASSERT_NE(next, std::string::npos) << cell << " in order in\n" << *rtf;
    at = next;
  }

  const std::string* block = FindReceived(got, static_cast<CLIPFORMAT>(RegisterClipboardFormatA("KuvCells")));
  ASSERT_NE(block, nullptr);
  // The block is parsed back into cells; the dump shows data rows only, so a title is checked
  // separately through the headed interface.
  ComPtr<IkuvCells> back = ReadCellsStream(block->data(), block->size());
  EXPECT_EQ(DumpCells(back.get()), "2x2: Tea | Integer:3 / Caf\xE9 | Double:2.5");
  ComPtr<IkuvHeadedCells> headed = back.As<IkuvHeadedCells>();
  ASSERT_TRUE(headed);
  EXPECT_EQ(headed->GetTitle(1), "Qty");
}

TEST_F(ControllerRoundTrip, PasteTakesTheCellsBlockBeforeText) {
  // Another program of this package offers its cells and text; the typed cells win.
  ComPtr<TkuvCells> cells(new TkuvCells(2, 1));
  cells->SetValue(0, 0, Variant(String("x")));
  cells->SetValue(1, 0, Variant(true));
  TMemoryStream stream;
  WriteCellsStream(&stream, cells->AsUnknown());
  std::string block(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  // Text is offered before the cells block, so the cells result shows that the controller's input
  // order decides, not the offer order; the text's length 7 includes its null terminator.
  PlaceOtherProgramData({{MakeFormatEtc(CF_TEXT), std::string("x\tTrue\0", 7)},
                         {MakeFormatEtc(static_cast<CLIPFORMAT>(RegisterClipboardFormatA("KuvCells"))), block}});
  control->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(DumpCells(pasted.get()), "2x1: x | Boolean:True");
  ComPtr<IkuvPropCells> props = pasted.As<IkuvPropCells>();
  ASSERT_TRUE(props);
  // The pasted cells name the input format that read them, the first in the input list, through
  // their CompName property.
  EXPECT_EQ(VarToStr(props->GetProperty("CompName")), controller->FormatList(dIn)->GetFormat(0)->Name());
}

TEST_F(ControllerRoundTrip, PastedTextBecomesCells) {
  // Rows of unequal length: the short row is padded so the result is 2x2, and the missing cell
  // dumps as <>.
  PlaceOtherProgramData({{MakeFormatEtc(CF_TEXT), std::string("a\tb\r\nc\r\n\0", 10)}});
  control->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(DumpCells(pasted.get()), "2x2: a | b / c | <>");
}

}  // namespace
