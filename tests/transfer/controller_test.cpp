/*
 * Tests the transfer controller attached to a form's control. The control's messages reach the
 * controller: copy, cut, paste, clear and select-all, plus the Zv queries. The controller then
 * calls the fixture's OnGetDataOut, OnSetDataPaste, OnExecuteAction and OnUpdateAction handlers,
 * while CF_TEXT in and out formats from text_data.h carry the text. The fixture's vectors record
 * each callback, so a test can check what ran and in which order. ClipboardText and
 * OtherProgramCopies act as another program using the clipboard. Later tests cover the clipboard
 * after the form is gone, several controllers on one control, drop-target registration and format
 * collections.
 */
#include "transfer/controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ole/clipboard.h"
#include "ole/data_object.h"
#include "ole/drag_drop.h"
#include "support/other_program.h"
#include "support/text_data.h"
#include "transfer/out_data_object.h"
#include "transfer/win_control.h"
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

namespace {

// The application's control with a generic controller and one text format each way.
class ControllerTest : public ::testing::Test {
 protected:
  // The control is given a parent and bounds before the controller is attached. SetControl runs
  // only once the handlers are set. Show and HandleNeeded give the control a window for the
  // clipboard and drop-target calls.
  void SetUp() override {
    form = new TForm(nullptr);
    control = new TCustomControl(form);
    control->SetParent(form);
    control->SetBounds(10, 10, 200, 100);
    controller = new TkuvWinControl(form);
    inText = MakeTextInFormat(form, controller);
    outText = MakeTextOutFormat(form, controller, &renders);
    // Each request is logged by kind and answered with the current selection, so a test that
    // changes selection afterwards can tell a snapshot from a fresh read.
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
  // Deleting the form frees the control, controller and formats it owns. Emptying the clipboard
  // and calling kuvCntrrFinalize keeps any object or tag format from carrying into the next test.
  void TearDown() override {
    delete form;
    OleSetClipboard(nullptr);
    kuvCntrrFinalize();
  }

  // What another program reads from the clipboard in CF_TEXT; "<none>" when it cannot.
  static String ClipboardText() {
    ComPtr<IDataObject> clip;
    // A failed call and a null object both count as nothing to read.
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
    // The NUL is stored as part of the bytes, so the CF_TEXT data carries its own terminator.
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
  // Counts calls of outText's OnGetData, shared through the pointer passed to MakeTextOutFormat.
  int renders = 0;
};

}  // namespace

TEST_F(ControllerTest, QueriesAnswerThroughTheControl) {
  // Here cut answers 1 with copy and delete consented, and drops to 0 once coDelete leaves the
  // options, as delete does. Select-all and EM_CANUNDO were never consented and answer 0.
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

// FindController returns a controller only for a control it is attached to; another control, the
// controller component itself and null all give nullptr.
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
  // A partial range from 2 to 5 runs no action; only 0 to -1, the whole text, becomes eaSelectAll.
  control->Perform(EM_SETSEL, 2, 5);
  EXPECT_TRUE(actions.empty());
  control->Perform(EM_SETSEL, 0, -1);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], eaSelectAll);
}

TEST_F(ControllerTest, CopyPlacesALazyObjectThatAnotherProgramReads) {
  // Copy asks OnGetDataOut once for a kCopy snapshot but renders nothing. The first clipboard read
  // renders from that snapshot, so the later change of selection does not show and the control is
  // not asked again.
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
  // Cut places the copy and then runs eaDelete. With coDelete removed, cut does nothing at all,
  // not even the copy, so the clipboard emptied just before stays empty.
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
  // With no OnGetDataOut, Copy reports false and a reader gets no CF_TEXT.
  controller->OnGetDataOut = nullptr;
  EXPECT_FALSE(controller->Copy());
  EXPECT_EQ(ClipboardText(), "<none>");
}

// The clipboard offers CF_UNICODETEXT first, but the order of the in formats decides. CF_TEXT was
// attached first, so it alone supplies the paste, while AcceptableList keeps both formats in
// attach order.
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
  // The qualified call runs the base class CanPaste, bypassing any override in TkuvWinControl.
  EXPECT_TRUE(controller->TkuvController::CanPaste());
  control->Perform(WM_PASTE, 0, 0);
  ASSERT_EQ(pasted.size(), 1u);
  EXPECT_EQ(pasted[0], "pasted");
  TkuvFormatList* acceptable = controller->AcceptableList();
  ASSERT_EQ(acceptable->Count(), 2);
  EXPECT_EQ(acceptable->GetFormat(0), inText);
  EXPECT_EQ(acceptable->GetFormat(1), unicode);
}

// A second CF_TEXT in format with other mediums matches the same offered format, but only the
// first one attached is put in the list.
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

// After the terminate procedures run and the form is deleted, the copied text can still be read
// from the clipboard.
TEST_F(ControllerTest, ClipboardDataSurvivesTheApplicationsEnd) {
  control->Perform(WM_COPY, 0, 0);
  EXPECT_TRUE(Application->CallTerminateProcs());
  delete form;
  form = nullptr;
  EXPECT_EQ(ClipboardText(), "a\tb");
}

// OnFlushClipboard is called when the form goes, with the snapshot and flush already true. Setting
// flush to false leaves the clipboard empty instead of keeping the text.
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

// Once another program replaces the clipboard, the controller's snapshot is released, and deleting
// the form leaves the other program's text in place.
TEST_F(ControllerTest, DestroyingTheControllerLeavesAnotherProgramsDataAlone) {
  control->Perform(WM_COPY, 0, 0);
  OtherProgramCopies("theirs");
  EXPECT_EQ(controller->Snapshot(), nullptr);  // released with the data object
  delete form;
  form = nullptr;
  EXPECT_EQ(ClipboardText(), "theirs");
}

// The wrapper is installed while the controller is detached, so the controller's later attach
// hooks in front of it. WM_COPY is then consumed by the controller, while an unknown message
// passes through. After detaching, WM_COPY reaches the wrapper again.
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

// Control() reads nullptr once the attached control is deleted.
TEST_F(ControllerTest, DestroyingTheControlDetachesTheController) {
  delete control;
  control = nullptr;
  EXPECT_EQ(controller->Control(), nullptr);
}

// Removing coTarget revokes the drop target at once, and adding it back registers it again, while
// the controller stays attached throughout.
TEST_F(ControllerTest, DropTargetFollowsTheTargetOption) {
  EXPECT_TRUE(controller->TargetRegistered());
  controller->SetOptions(controller->Options() - TkuvControllerOptions{coTarget});
  EXPECT_FALSE(controller->TargetRegistered());
  controller->SetOptions(controller->Options() + TkuvControllerOptions{coTarget});
  EXPECT_TRUE(controller->TargetRegistered());
}

// A format belongs to one controller at a time. SetController moves it from one list to the other,
// and a component that is not a controller raises EInvalidCast. Deleting the format takes it out
// of its list.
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

// SetFormats replaces the controller's earlier in and out formats with one new format per source
// format. Each new format has the source's class, the controller as owner and default properties,
// so FormatName is empty.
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

// For copy, the enumerator lists the two out formats: asking for three yields two with S_FALSE,
// skipping past the end fails, and after Reset skipping both succeeds. A drag source adds a third
// entry, the tag format with TYMED_NULL, which QueryGetData rejects.
TEST_F(ControllerTest, EnumeratorCountsAndSkips) {
  auto* second = new TkuvOutFormat(form);
  second->SetFormatName("CF_UNICODETEXT");
  second->SetController(controller);
  ComPtr<IEnumFORMATETC> e;
  ASSERT_EQ(controller->DataObject_EnumFormatEtc(e, kCopy), S_OK);
  FORMATETC got[3];
  // Starting at 99 makes a count the enumerator failed to write show up.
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
  // GetCanonicalFormatEtc reports the format unchanged and hands back a null target device.
  EXPECT_EQ(controller->DataObject_GetCanonicalFormatEtc(got[0], out, kCopy), DATA_S_SAMEFORMATETC);
  EXPECT_EQ(out.ptd, nullptr);
}

// outText now offers only IStream, so the HGLOBAL request for CF_TEXT falls to the later memory
// format, which answers "2"; outText's handler never runs.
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

// Each row starts effect at the allowed set and checks what KeyStateToDropEffect leaves. With no
// keys it takes move, else copy, else link, whichever is allowed. Control asks for copy, Shift for
// move and both together for link, each giving 0 when that effect is not allowed. MK_LBUTTON does
// not change the choice.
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

// Attaching a second controller puts it in front: it answers FindController and handles WM_COPY
// alone. Detaching it hands both back to the first controller.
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

namespace {

// A program that kept the clipboard's object from an earlier copy and lets it go after a
// newer copy: the newer copy stays on the clipboard, and the old object no longer answers
// with data that is not its own.
TEST_F(ControllerTest, ReleasingAnEarlierClipboardObjectKeepsTheNewerCopy) {
  // The reader keeps the first copy's object. After the second copy, that object answers
  // E_UNEXPECTED, and releasing it leaves the controller's snapshot and the clipboard text
  // untouched.
  selection = "first";
  control->Perform(WM_COPY, 0, 0);
  ComPtr<IDataObject> kept;
  ASSERT_EQ(OleGetClipboard(kept.Put()), S_OK);
  selection = "second";
  control->Perform(WM_COPY, 0, 0);
  FORMATETC etc = MakeFormatEtc(CF_TEXT);
  STGMEDIUM medium;
  EXPECT_EQ(kept->GetData(&etc, &medium), E_UNEXPECTED);
  kept = nullptr;
  EXPECT_EQ(TextOf(controller->Snapshot()), "second");
  EXPECT_EQ(ClipboardText(), "second");
}

// Another program keeps an enumerator (and the object it came from) while the formats, then
// the form, go away: it answers from what it listed and touches nothing freed.
TEST_F(ControllerTest, AKeptEnumeratorOutlivesTheFormatsAndTheForm) {
  // Both enumerators are taken before anything is destroyed: the clipboard's, over the copied
  // object, and the controller's drag-source one.
  control->Perform(WM_COPY, 0, 0);
  ComPtr<IDataObject> kept;
  ASSERT_EQ(OleGetClipboard(kept.Put()), S_OK);
  ComPtr<IEnumFORMATETC> formats;
  ASSERT_EQ(kept->EnumFormatEtc(DATADIR_GET, formats.Put()), S_OK);
  ComPtr<IEnumFORMATETC> drag;
  ASSERT_EQ(controller->DataObject_EnumFormatEtc(drag, kSource), S_OK);

  delete outText;
  outText = nullptr;
  FORMATETC got[5];
  ULONG fetched = 0;
  // The text format, then the text formats the clipboard makes from it.
  EXPECT_EQ(formats->Next(5, got, &fetched), S_FALSE);
  // The four entries are CF_TEXT and three formats made from it, with CF_LOCALE last.
  ASSERT_EQ(fetched, 4u);
  EXPECT_EQ(got[0].cfFormat, CF_TEXT);
  EXPECT_EQ(got[1].cfFormat, CF_OEMTEXT);
  EXPECT_EQ(got[3].cfFormat, CF_LOCALE);

  delete form;
  form = nullptr;
  kuvCntrrFinalize();  // the tag format goes too
  ComPtr<IEnumFORMATETC> clone;
  ASSERT_EQ(drag->Clone(clone.Put()), S_OK);
  // The clone still lists the text format and the tag, taken from what was listed before the
  // formats were freed.
  EXPECT_EQ(clone->Next(2, got, &fetched), S_OK) << "the text format and the tag";
  EXPECT_EQ(got[1].tymed, TYMED_NULL);
  formats->Reset();
  EXPECT_EQ(formats->Next(1, got, &fetched), S_OK);
  STGMEDIUM medium;
  EXPECT_EQ(kept->GetData(&got[0], &medium), E_UNEXPECTED) << "its controller is gone";
  ComPtr<IEnumFORMATETC> late;
  EXPECT_EQ(kept->EnumFormatEtc(DATADIR_GET, late.Put()), E_UNEXPECTED);
}

// A control that records the messages that reach its own window procedure.
class TRecordingControl : public TCustomControl {
 public:
  using TCustomControl::TCustomControl;
  // Only WM_COPY and WM_USER + 5 are logged, so the test can tell which of the two got past the
  // controllers.
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_COPY || m.Msg == WM_USER + 5) seen.push_back(m.Msg);
    TCustomControl::WndProc(m);
  }
  std::vector<UINT> seen;
};

// Two controllers with the default options on one control, detached in either order: the
// window always has one drop target, the remaining controller works, and in the end the
// control receives its messages itself.
TEST_F(ControllerTest, ControllersSharingAControlDetachInAnyOrder) {
  // The same sequence runs twice, detaching the first controller first in one pass and the second
  // first in the other. Each pass makes and deletes its own control and controllers.
  for (bool firstGoesFirst : {true, false}) {
    SCOPED_TRACE(firstGoesFirst ? "first detached first" : "second detached first");
    auto* shared = new TRecordingControl(form);
    shared->SetParent(form);
    shared->SetBounds(10, 120, 200, 100);
    shared->HandleNeeded();
    auto* first = new TkuvWinControl(form);
    auto* second = new TkuvWinControl(form);
    std::vector<String> copied;
    for (auto* c : {first, second}) {
      MakeTextOutFormat(form, c);
      String name = c == first ? "first" : "second";
      c->OnGetDataOut = [&copied, name](TObject*, TkuvOutKind, ComPtr<IUnknown>& data) {
        copied.push_back(name);
        data = new TextData(name);
      };
    }
    first->SetControl(shared);
    // A second attach to a control that already has a controller must not throw, and the drop
    // target moves to the newest controller.
    ASSERT_NO_THROW(second->SetControl(shared));
    EXPECT_EQ(FindController(shared), second);
    EXPECT_TRUE(second->TargetRegistered()) << "the most recent controller is the drop target";
    EXPECT_FALSE(first->TargetRegistered());

    TkuvWinControl* gone = firstGoesFirst ? first : second;
    TkuvWinControl* remaining = firstGoesFirst ? second : first;
    // Detaching one controller hands the drop target to the one left. That controller handles
    // WM_COPY, while WM_USER + 5 passes through to the control.
    gone->SetControl(nullptr);
    EXPECT_EQ(FindController(shared), remaining);
    EXPECT_TRUE(remaining->TargetRegistered()) << "handed over";
    EXPECT_NE(RegisteredDropTarget(shared->Handle()), nullptr);
    shared->Perform(WM_COPY, 0, 0);
    shared->Perform(WM_USER + 5, 0, 0);
    EXPECT_EQ(copied, std::vector<String>{remaining == first ? "first" : "second"});
    EXPECT_EQ(shared->seen, std::vector<UINT>{WM_USER + 5}) << "unhandled messages reach the control";

    // With no controller left, no drop target stays registered, and WM_COPY reaches the control's
    // own WndProc.
    remaining->SetControl(nullptr);
    EXPECT_EQ(FindController(shared), nullptr);
    EXPECT_EQ(RegisteredDropTarget(shared->Handle()), nullptr);
    shared->Perform(WM_COPY, 0, 0);
    EXPECT_EQ(shared->seen, (std::vector<UINT>{WM_USER + 5, WM_COPY}));
    EXPECT_EQ(copied.size(), 1u);
    delete first;
    delete second;
    delete shared;
  }
}

// An attach that cannot register the drop target (the application registered its own for the
// window) fails whole: the controller stays detached and the one already attached keeps its
// hooks.
TEST_F(ControllerTest, AFailedAttachLeavesTheControlAsItWas) {
  // The first controller is reattached without coTarget so the application can register its own
  // target on the window. The second controller keeps the default options, so it cannot register
  // and its SetControl throws EOleSysError.
  int appStarts = 0;
  controller->SetControl(nullptr);
  control->OnStartDrag = [&appStarts](TObject*, TDragObject*&) { ++appStarts; };
  controller->SetOptions(controller->Options() - TkuvControllerOptions{coTarget});
  controller->SetControl(control);
  ComPtr<TOtherProgramDropTarget> own(new TOtherProgramDropTarget);
  ASSERT_EQ(RegisterDragDrop(control->Handle(), own.get()), S_OK);

  auto* second = new TkuvWinControl(form);
  EXPECT_THROW(second->SetControl(control), EOleSysError);
  EXPECT_EQ(second->Control(), nullptr);
  delete second;
  EXPECT_EQ(FindController(control), controller);
  TDragObject* dragObject = nullptr;
  ASSERT_TRUE(static_cast<bool>(control->OnStartDrag));
  // Calling OnStartDrag shows whether the first controller's hook still sits in front of the
  // application's handler.
  control->OnStartDrag(control, dragObject);
  EXPECT_EQ(appStarts, 1) << "through the first controller's hook";
  EXPECT_EQ(RegisteredDropTarget(control->Handle()).get(), static_cast<IDropTarget*>(own.get()));
  // Revoking the application's target and clearing OnStartDrag, whose lambda captures a local,
  // leaves the control as TearDown expects.
  RevokeDragDrop(control->Handle());
  controller->SetControl(nullptr);
  control->OnStartDrag = nullptr;
}

// A disabled control, and a read-only one, take no paste, cut, delete or Paste Special, and
// the queries say so; copying stays possible, and a drag from them offers no move.
TEST_F(ControllerTest, AControlThatTakesNoInputRefusesChanges) {
  // Every action is consented, so each refusal below comes from the control's state alone.
  controller->OnUpdateAction = [](TObject*, TkuvUpdateAction, bool& enable) { enable = true; };
  auto* edit = new TEdit(form);
  edit->SetParent(form);
  edit->SetBounds(10, 120, 200, 20);
  struct {
    const char* name;
    TWinControl* target;
    std::function<void(bool)> takeNoInput;
  } cases[] = {
      {"disabled", control, [this](bool on) { control->SetEnabled(!on); }},
      {"read-only", edit, [edit](bool on) { edit->SetReadOnly(on); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controller->SetControl(c.target);
    OtherProgramCopies("theirs");
    EXPECT_EQ(c.target->Perform(ZvCanPaste, 0, 0), 1);
    // Before input is blocked, a drop onto the control may copy or move.
    EXPECT_EQ(controller->DropEffectsTarget(false), DROPEFFECT_COPY | DROPEFFECT_MOVE);
    c.takeNoInput(true);
    EXPECT_EQ(c.target->Perform(ZvCanPaste, 0, 0), 0);
    EXPECT_EQ(c.target->Perform(ZvCanCut, 0, 0), 0);
    EXPECT_EQ(c.target->Perform(ZvCanDelete, 0, 0), 0);
    EXPECT_EQ(c.target->Perform(ZvCanCopy, 0, 0), 1);
    // None of these messages may reach OnSetDataPaste or OnExecuteAction.
    for (UINT msg : {UINT(WM_PASTE), UINT(ZvPasteSpecial), UINT(WM_CUT), UINT(WM_CLEAR)})
      c.target->Perform(msg, 0, 0);
    EXPECT_TRUE(pasted.empty());
    EXPECT_TRUE(actions.empty());
    EXPECT_EQ(ClipboardText(), "theirs") << "a refused cut copies nothing either";
    EXPECT_EQ(controller->DropEffectsTarget(false), 0);
    // As a drag source, the blocked control offers copy only.
    EXPECT_EQ(controller->DropEffectsSource(false), DROPEFFECT_COPY);
    c.target->Perform(WM_COPY, 0, 0);
    EXPECT_EQ(ClipboardText(), "a\tb");
    c.takeNoInput(false);
    // After input is restored, WM_CLEAR runs eaDelete again, showing that the block was lifted.
    c.target->Perform(WM_CLEAR, 0, 0);
    EXPECT_EQ(actions, std::vector<TkuvExecuteAction>{eaDelete});
    actions.clear();
  }
}

// A controller class with its own formats collection: its CreateFormats runs when the
// controller is created, through the class reference (as a form file creates it) or with new.
class TOwnFormats : public TkuvFormats {
  KUV_CLASS(TOwnFormats, TkuvFormats)
 public:
  using TkuvFormats::TkuvFormats;
};

class TOwnFormatsController : public TkuvWinControl {
  KUV_CLASS(TOwnFormatsController, TkuvWinControl)
 public:
  using TkuvWinControl::TkuvWinControl;
  // The override gives the controller a TOwnFormats collection, and the test checks that both ways
  // of creating it run it.
  TkuvFormats* CreateFormats() override { return new TOwnFormats(this); }
};

TEST_F(ControllerTest, ADescendantsCreateFormatsRuns) {
  // CreateComponent through the class reference must reach the override just as new does. Formats
  // attached later still land in that collection and point back at the controller.
  TComponent* created = TOwnFormatsController::StaticClass()->CreateComponent(form);
  auto* viaClass = static_cast<TOwnFormatsController*>(created);
  EXPECT_EQ(viaClass->Formats()->ClassType(), TOwnFormats::StaticClass());
  auto* viaNew = new TOwnFormatsController(form);
  EXPECT_EQ(viaNew->Formats()->ClassType(), TOwnFormats::StaticClass());
  TkuvInFormat* in = MakeTextInFormat(form, viaNew);
  EXPECT_EQ(viaNew->FormatList(dIn)->GetFormat(0), in);
  EXPECT_EQ(in->Controller(), viaNew);
}

}  // namespace
