/*
 * Registers the package's components, format classes, editors and actions with the environment,
 * and records which format classes went to the class registry. Between load and unload kuvRFProc
 * points at RegisterFormatClasses, so every registration through the hook passes the same
 * duplicate check. CreateUniqueName names new formats.
 */
#include "design/registration.h"

#include <algorithm>
#include <memory>

#include "design/action_defaults.h"
#include "design/formats_editor.h"
#include "design/property_editors.h"
#include "ide/design_intf.h"
#include "kuvActns.h"
#include "kuvFrmts.h"
#include "kuvGrids.h"
#include "rtl/sysutils.h"

namespace {

// Every format class handed to the class registry through this unit, created on first use.
std::unique_ptr<std::vector<TClass>> registeredFormatClasses;

}  // namespace

// Built once on the first call; Register hands it whole to RegisterFormatClasses.
const std::vector<TClass>& RegisteredFormatClassList() {
  // TkuvOutURLNetscape4 is left out: its output is offered by no controller.
  static const std::vector<TClass> classes = {
      TkuvInFormat::StaticClass(),          TkuvOutFormat::StaticClass(),
      TkuvInCells::StaticClass(),           TkuvOutCells::StaticClass(),
      TkuvInText::StaticClass(),            TkuvOutText::StaticClass(),
      TkuvInUnicodeText::StaticClass(),     TkuvOutUnicodeText::StaticClass(),
      TkuvOutRtf::StaticClass(),            TkuvInBiff5::StaticClass(),
      TkuvInBiff8::StaticClass(),           TkuvOutBiff8::StaticClass(),
      TkuvInHDrop::StaticClass(),           TkuvOutHDrop::StaticClass(),
      TkuvInFileContents::StaticClass(),    TkuvInOEMessage::StaticClass(),
      TkuvOutPreferredEffect::StaticClass(), TkuvInShellIDList::StaticClass(),
      TkuvOutShellIDList::StaticClass(),    TkuvInURL::StaticClass(),
      TkuvOutURL::StaticClass(),            TkuvOutURLShortcut::StaticClass(),
      TkuvOutURLShortcutTitle::StaticClass(), TkuvInURLNetscape4::StaticClass(),
  };
  return classes;
}

void RegisterFormatClasses(const std::vector<TClass>& FormatClasses) {
  // The list is missing on the first call and after kuvRegFinalize has reset it, so it is created
  // here on demand.
  if (!registeredFormatClasses) registeredFormatClasses = std::make_unique<std::vector<TClass>>();
  for (TClass c : FormatClasses) {
    // A class already recorded is skipped, so registering the same list twice calls RegisterClass
    // only once per class; the search is linear in the number recorded.
    if (std::find(registeredFormatClasses->begin(), registeredFormatClasses->end(), c) !=
        registeredFormatClasses->end())
      continue;
    registeredFormatClasses->push_back(c);
    RegisterClass(c);
  }
}

const std::vector<TClass>& RegisteredFormatClasses() {
  static const std::vector<TClass> none;
  // Before any registration or after unload, callers get an empty list rather than a null
  // dereference.
  return registeredFormatClasses ? *registeredFormatClasses : none;
}

void Register() {
  RegisterComponents("Kuvamo", {TkuvWinControl::StaticClass(), TkuvStringGrid::StaticClass(),
                                TkuvDbGrid::StaticClass(), TkuvDragCursors::StaticClass()});
  RegisterNoIcon({TkuvFormat::StaticClass()});
  RegisterFormatClasses(RegisteredFormatClassList());
  RegisterComponentEditor(TkuvController::StaticClass(), ComponentEditorClass<TkuvControllerComponentEditor>());
  RegisterPropertyEditor(TypeInfoOf<TWinControl>(), TkuvController::StaticClass(), "Control",
                         PropertyEditorClass<TkuvControlProperty>());
  RegisterPropertyEditor(TypeInfoOf<TkuvFormats>(), TkuvController::StaticClass(), "Formats",
                         PropertyEditorClass<TkuvFormatsProperty>());
  RegisterPropertyEditor(TypeInfoOf<TStrings>(), TkuvPasteSpecialDlg::StaticClass(), "ClsidExclude",
                         PropertyEditorClass<TkuvClsidExcludeProperty>());
  // Registering a null editor class for Tag hides that property of TkuvDragCursors in the Object
  // Inspector.
  RegisterPropertyEditor(IntegerTypeInfo(), TkuvDragCursors::StaticClass(), "Tag", nullptr);
  RegisterActions("Kuvamo",
                  {TkuvUndo::StaticClass(), TkuvRedo::StaticClass(), TkuvCut::StaticClass(),
                   TkuvCopy::StaticClass(), TkuvPaste::StaticClass(), TkuvPasteSpecial::StaticClass(),
                   TkuvDelete::StaticClass(), TkuvSelectAll::StaticClass(), TkuvShowPasteErrors::StaticClass()},
                  TkuvRegActDm::StaticClass());
}

String CreateUniqueName(TComponent* Controller, TkuvFormat* Format) {
  String base = TkuvFormat::Direction(Format->ClassType()) == dIn ? "In" : "Out";
  TComponent* owner = Controller->Owner();
  String candidate;
  // Example: controller Clip1 with an out format tries Clip1Out1, then Clip1Out2 if another owned
  // component is already named clip1out1 in any letter case.
  for (int n = 1; n <= 98; ++n) {
    candidate = ::Format("%s%s%d", {Controller->Name(), base, n});
    bool taken = false;
    // A null owner leaves nothing to compare, so the first candidate wins; the format itself is
    // skipped, so its own current name never counts as taken.
    for (int i = 0; owner && i < owner->ComponentCount() && !taken; ++i) {
      TComponent* c = owner->Components(i);
      taken = c != Format && AnsiCompareText(c->Name(), candidate) == 0;
    }
    if (!taken) return candidate;
  }
  return candidate;
}

// Calls through kuvRFProc now reach RegisterFormatClasses and its duplicate check.
void kuvRegInitialize() { kuvRFProc = RegisterFormatClasses; }

void kuvRegFinalize() {
  // Runs at unload; resetting the list lets a reload start empty, and RegisteredFormatClasses
  // returns the empty list in the meantime.
  CloseFormatsEditors();
  registeredFormatClasses.reset();
  kuvRFProc = nullptr;
}
