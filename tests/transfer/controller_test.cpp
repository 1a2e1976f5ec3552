#include "transfer/controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ole/clipboard.h"
#include "ole/data_object.h"
#include "support/text_data.h"
#include "transfer/out_data_object.h"
#include "transfer/win_control.h"
#include "vcl/forms.h"

namespace {

// The application's control with a generic controller and one text format each way.
class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    control = new TCustomControl(form);
    control->SetParent(form);
    control->SetBounds(10, 10, 200, 100);
    controller = new TkuvWinControl(form);
    inText = MakeTextInFormat(form, controller);
    outText = MakeTextOutFormat(form, controller, &renders);
    controller->OnGetDataOut = [this](TObject*, TkuvOutKind kind, ComPtr<IUnknown>& data) {
      gets.push_back(kind);
      data = new TextData(selection);
    };
    controller->OnSetDataPaste = [this](TObject*, const ComPtr<IUnknown>& data) {
      pasted.push_back(TextOf(data));
    };
    controller->OnExecuteAction = [this](TObject*, TkuvExecuteAction action) {
      actions.push_back(action);
    };
    controller->SetControl(control);
    form->Show();
    form->HandleNeeded();
  }
  void TearDown() override {
    delete form;
    OleSetClipboard(nullptr);
    kuvCntrrFinalize();
  }

  // What another program reads from the clipboard in CF_TEXT; "<none>" when it cannot.
  static String ClipboardText() {
    ComPtr<IDataObject> clip;
    if (OleGetClipboard(clip.Put()) != S_OK || !clip) return "<none>";
    FORMATETC etc = MakeFormatEtc(CF_TEXT);
    STGMEDIUM medium;
    if (clip->GetData(&etc, &medium) != S_OK) return "<none>";
    std::string bytes;
    ReadMediumBytes(medium, bytes);
    return String(bytes.c_str());
  }
  // Another program places its text on the clipboard.
  static void OtherProgramCopies(const std::string& text) {
    ComPtr<TStandardDataObject> data(new TStandardDataObject);
    data->Add(CF_TEXT, text + std::string(1, '\0'));
    OleSetClipboard(data.get());
  }

  TForm* form = nullptr;
  TCustomControl* control = nullptr;
  TkuvWinControl* controller = nullptr;
  TkuvInFormat* inText = nullptr;
  TkuvOutFormat* outText = nullptr;
  String selection = "a\tb";
  std::vector<TkuvKind> gets;
  std::vector<String> pasted;
  std::vector<TkuvExecuteAction> actions;
  int renders = 0;
};

}  // namespace

TEST_F(ControllerTest, QueriesAnswerThroughTheControl) {
  EXPECT_EQ(control->Perform(ZvCanCopy, 0, 0), 0);  // no OnUpdateAction: no consent
  controller->OnUpdateAction = [](TObject*, TkuvUpdateAction action, bool& enable) {
    enable = action == uaCopy || action == uaDelete;
  };
  EXPECT_EQ(control->Perform(ZvCanCopy, 0, 0), 1);
  EXPECT_EQ(control->Perform(ZvCanCut, 0, 0), 1);
  EXPECT_EQ(control->Perform(ZvCanSelectAll, 0, 0), 0);
  EXPECT_EQ(control->Perform(EM_CANUNDO, 0, 0), 0);
  controller->SetOptions(controller->Options() - TkuvControllerOptions{coDelete});
  EXPECT_EQ(control->Perform(ZvCanCut, 0, 0), 0);
  EXPECT_EQ(control->Perform(ZvCanDelete, 0, 0), 0);
}

TEST_F(ControllerTest, FindControllerAsksTheControl) {
  EXPECT_EQ(FindController(control), controller);
  auto* other = new TCustomControl(form);
  other->SetParent(form);
  EXPECT_EQ(FindController(other), nullptr);
  EXPECT_EQ(FindController(controller), nullptr);
  EXPECT_EQ(FindController(nullptr), nullptr);
}

TEST_F(ControllerTest, SelectAllOnlyForTheWholeRange) {
  std::vector<UINT> seen;
  control->Perform(EM_SETSEL, 2, 5);
  EXPECT_TRUE(actions.empty());
  control->Perform(EM_SETSEL, 0, -1);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], eaSelectAll);
}

TEST_F(ControllerTest, CopyPlacesALazyObjectThatAnotherProgramReads) {
  control->Perform(WM_COPY, 0, 0);
  ASSERT_EQ(gets.size(), 1u);
  EXPECT_EQ(gets[0], kCopy);
  EXPECT_EQ(renders, 0);  // nothing rendered before a consumer asks
  selection = "changed after copy";
  EXPECT_EQ(ClipboardText(), "a\tb");
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(gets.size(), 1u);  // the snapshot, not the control again
}

TEST_F(ControllerTest, CutCopiesThenDeletesUnlessDeleteIsOff) {
  control->Perform(WM_CUT, 0, 0);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], eaDelete);
  EXPECT_EQ(ClipboardText(), "a\tb");
  OleSetClipboard(nullptr);
  actions.clear();
  controller->SetOptions(controller->Options() - TkuvControllerOptions{coDelete});
  control->Perform(WM_CUT, 0, 0);
  EXPECT_TRUE(actions.empty());
  EXPECT_EQ(ClipboardText(), "<none>");
}

TEST_F(ControllerTest, CopyWithoutDataLeavesAnObjectWhoseRequestsFail) {
  controller->OnGetDataOut = nullptr;
  EXPECT_FALSE(controller->Copy());
  EXPECT_EQ(ClipboardText(), "<none>");
}

TEST_F(ControllerTest, PasteUsesTheFirstAcceptableInFormat) {
  auto* unicode = new TkuvInFormat(form);
  unicode->SetFormatName("CF_UNICODETEXT");
  unicode->OnSetData = [](TObject*, const ComPtr<IDataObject>&, ComPtr<IUnknown>& data) {
    data = new TextData("from unicode");
  };
  unicode->SetController(controller);  // after CF_TEXT: lower priority
  ComPtr<TStandardDataObject> data(new TStandardDataObject);
  data->Add(CF_UNICODETEXT, std::string("x\0\0\0", 4));
  data->Add(CF_TEXT, std::string("pasted\0", 7));
  OleSetClipboard(data.get());
  EXPECT_TRUE(controller->TkuvController::CanPaste());
  control->Perform(WM_PASTE, 0, 0);
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_EQ(pasted[0], "pasted");
  TkuvFormatList* acceptable = controller->AcceptableList();
  ASSERT_EQ(acceptable->Count(), 2);
  EXPECT_EQ(acceptable->GetFormat(0), inText);
  EXPECT_EQ(acceptable->GetFormat(1), unicode);
}

// With no Paste Special dialog yet, nothing is chosen: Paste Special pastes nothing, where a
// plain paste would take the first acceptable format.
TEST_F(ControllerTest, PasteSpecialPastesNothingWithoutItsDialog) {
  ComPtr<TStandardDataObject> data(new TStandardDataObject);
  data->Add(CF_TEXT, std::string("pasted\0", 7));
  OleSetClipboard(data.get());
  EXPECT_EQ(controller->ExecutePasteSpecial(ComPtr<IDataObject>(data.get())), -1);
  control->Perform(ZvPasteSpecial, 0, 0);
  EXPECT_TRUE(pasted.empty());
  control->Perform(WM_PASTE, 0, 0);
  EXPECT_EQ(pasted, std::vector<String>{"pasted"});
}

TEST_F(ControllerTest, TwoFormatsForOneOfferedFormatMarkOnlyTheFirst) {
  auto* second = new TkuvInFormat(form);
  second->SetFormatName("CF_TEXT");
  second->SetMediums({tmMemory, tmIStream});
  second->SetController(controller);
  OtherProgramCopies("once");
  ComPtr<IDataObject> clip;
  ASSERT_EQ(OleGetClipboard(clip.Put()), S_OK);
  TkuvFormatList list;
  EXPECT_TRUE(controller->AcceptableDataObject(clip, kPaste, true, false, &list));
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.GetFormat(0), inText);
}

TEST_F(ControllerTest, ClipboardDataSurvivesTheApplicationsEnd) {
  control->Perform(WM_COPY, 0, 0);
  EXPECT_TRUE(Application->CallTerminateProcs());
  delete form;
  form = nullptr;
  EXPECT_EQ(ClipboardText(), "a\tb");
}

TEST_F(ControllerTest, RefusingTheFlushEmptiesTheClipboard) {
  control->Perform(WM_COPY, 0, 0);
  bool offered = false;
  controller->OnFlushClipboard = [&](TObject*, const ComPtr<IUnknown>& snapshot, bool& flush) {
    offered = flush;
    EXPECT_EQ(TextOf(snapshot), "a\tb");
    flush = false;
  };
  delete form;
  form = nullptr;
  EXPECT_TRUE(offered);
  EXPECT_EQ(ClipboardText(), "<none>");
}

TEST_F(ControllerTest, DestroyingTheControllerLeavesAnotherProgramsDataAlone) {
  control->Perform(WM_COPY, 0, 0);
  OtherProgramCopies("theirs");
  EXPECT_EQ(controller->Snapshot(), nullptr);  // released with the data object
  delete form;
  form = nullptr;
  EXPECT_EQ(ClipboardText(), "theirs");
}

TEST_F(ControllerTest, DetachingRestoresTheWindowProcedure) {
  std::vector<UINT> seen;
  controller->SetControl(nullptr);
  TWndMethod original = control->WindowProc;
  control->WindowProc = [&](TMessage& m) {
    seen.push_back(m.Msg);
    original(m);
  };
  controller->SetControl(control);
  control->Perform(WM_COPY, 0, 0);
  EXPECT_TRUE(seen.empty());  // the controller handles WM_COPY itself
  control->Perform(WM_USER + 5, 0, 0);
  ASSERT_EQ(seen.size(), 1u);
  controller->SetControl(nullptr);
  control->Perform(WM_COPY, 0, 0);
  EXPECT_EQ(seen.size(), 2u);
  control->WindowProc = original;  // the lambda refers to this test's locals
}

TEST_F(ControllerTest, DestroyingTheControlDetachesTheController) {
  delete control;
  control = nullptr;
  EXPECT_EQ(controller->Control(), nullptr);
}

TEST_F(ControllerTest, DropTargetFollowsTheTargetOption) {
  EXPECT_TRUE(controller->TargetRegistered());
  controller->SetOptions(controller->Options() - TkuvControllerOptions{coTarget});
  EXPECT_FALSE(controller->TargetRegistered());
  controller->SetOptions(controller->Options() + TkuvControllerOptions{coTarget});
  EXPECT_TRUE(controller->TargetRegistered());
}

TEST_F(ControllerTest, FormatsAttachOnceAndMove) {
  auto* second = new TkuvWinControl(form);
  outText->SetController(controller);
  EXPECT_EQ(controller->FormatList(dOut)->Count(), 1);
  outText->SetController(second);
  EXPECT_EQ(controller->FormatList(dOut)->Count(), 0);
  EXPECT_EQ(second->FormatList(kSource)->GetFormat(0), outText);
  EXPECT_THROW(outText->SetController(form), EInvalidCast);
  delete outText;
  outText = nullptr;
  EXPECT_EQ(second->FormatList(dOut)->Count(), 0);
}

TEST_F(ControllerTest, AssigningFormatsCreatesNewFormatsOfTheSameClasses) {
  auto* source = new TkuvWinControl(form);
  for (int i = 0; i < 3; ++i) {
    auto* f = new TkuvInFormat(form);
    f->SetFormatName("CF_HDROP");
    f->SetController(source);
  }
  controller->SetFormats(source->Formats());
  TkuvFormatList* in = controller->FormatList(dIn);
  ASSERT_EQ(in->Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(in->GetFormat(i)->ClassType(), TkuvInFormat::StaticClass());
    EXPECT_EQ(in->GetFormat(i)->Owner(), controller);
    EXPECT_EQ(in->GetFormat(i)->FormatName(), "");  // default values, not copied
  }
  EXPECT_EQ(controller->FormatList(dOut)->Count(), 0);
}

TEST_F(ControllerTest, EnumeratorCountsAndSkips) {
  auto* second = new TkuvOutFormat(form);
  second->SetFormatName("CF_UNICODETEXT");
  second->SetController(controller);
  ComPtr<IEnumFORMATETC> e;
  ASSERT_EQ(controller->DataObject_EnumFormatEtc(e, kCopy), S_OK);
  FORMATETC got[3];
  ULONG fetched = 99;
  EXPECT_EQ(e->Next(3, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 2u);
  EXPECT_EQ(got[1].cfFormat, CF_UNICODETEXT);
  EXPECT_EQ(e->Skip(1), S_FALSE);
  e->Reset();
  EXPECT_EQ(e->Skip(2), S_OK);
  ComPtr<IEnumFORMATETC> drag;
  ASSERT_EQ(controller->DataObject_EnumFormatEtc(drag, kSource), S_OK);
  EXPECT_EQ(drag->Next(3, got, &fetched), S_OK);
  EXPECT_EQ(got[2].lindex, kuvTagFormat()->FormatIndex());
  EXPECT_EQ(got[2].tymed, TYMED_NULL);
  FORMATETC tag = got[2];
  EXPECT_EQ(controller->DataObject_QueryGetData(tag, kSource), DV_E_FORMATETC);
  FORMATETC out;
  EXPECT_EQ(controller->DataObject_GetCanonicalFormatEtc(got[0], out, kCopy), DATA_S_SAMEFORMATETC);
  EXPECT_EQ(out.ptd, nullptr);
}

TEST_F(ControllerTest, ALaterFormatRendersWhatAnEarlierOneCannot) {
  outText->SetMediums({tmIStream});
  auto* memory = new TkuvOutFormat(form);
  memory->SetFormatName("CF_TEXT");
  memory->OnGetData = [](TObject*, const ComPtr<IUnknown>&, const FORMATETC&, STGMEDIUM& medium,
                         bool, HRESULT& result) {
    medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 2);
    std::memcpy(GlobalLock(medium.hGlobal), "2", 2);
    GlobalUnlock(medium.hGlobal);
    medium.tymed = TYMED_HGLOBAL;
    result = S_OK;
  };
  memory->SetController(controller);
  control->Perform(WM_COPY, 0, 0);
  EXPECT_EQ(ClipboardText(), "2");
  EXPECT_EQ(renders, 0);
}

TEST(KeyStateToDropEffect, Table) {
  struct Row {
    Integer keys, allowed, expected;
  } rows[] = {
      {0, 0, 0},
      {0, DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_COPY},
      {MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_LINK, 0},
      {MK_CONTROL | MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_LINK},
      {MK_CONTROL | MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_MOVE, 0},
      {MK_CONTROL, 7, DROPEFFECT_COPY},
      {MK_CONTROL, DROPEFFECT_MOVE, 0},
      {MK_SHIFT, 7, DROPEFFECT_MOVE},
      {0, 7, DROPEFFECT_MOVE},
      {0, DROPEFFECT_LINK, DROPEFFECT_LINK},
      {MK_LBUTTON, DROPEFFECT_COPY, DROPEFFECT_COPY},
  };
  for (const Row& row : rows) {
    Integer effect = row.allowed;
    KeyStateToDropEffect(row.keys, effect);
    EXPECT_EQ(effect, row.expected) << "keys " << row.keys << " allowed " << row.allowed;
  }
}

namespace {

TEST_F(ControllerTest, SeveralControllersOnOneControlChainInAttachOrder) {
  auto* second = new TkuvWinControl(form);
  MakeTextOutFormat(form, second);
  std::vector<TkuvKind> secondGets;
  second->OnGetDataOut = [&](TObject*, TkuvOutKind kind, ComPtr<IUnknown>& data) {
    secondGets.push_back(kind);
    data = new TextData("from second");
  };
  // One drop target per window: the second controller leaves dropping to the first.
  second->SetOptions(second->Options() - TkuvControllerOptions{coTarget});
  second->SetControl(control);
  EXPECT_EQ(FindController(control), second) << "the most recently attached answers first";
  control->Perform(WM_COPY, 0, 0);
  EXPECT_EQ(secondGets.size(), 1u);
  EXPECT_TRUE(gets.empty());
  EXPECT_EQ(ClipboardText(), "from second");

  second->SetControl(nullptr);
  EXPECT_EQ(FindController(control), controller);
  control->Perform(WM_COPY, 0, 0);
  EXPECT_EQ(gets.size(), 1u);
  EXPECT_EQ(ClipboardText(), "a\tb");
  second->OnGetDataOut = nullptr;  // refers to this test's locals
}

}  // namespace
