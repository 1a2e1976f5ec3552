/*
 * Opens the formats editor from the controller's context menu verb or from its Formats property,
 * both through one helper that allows adding, deleting and moving. The other editors filter the
 * Control choices and tidy ClsidExclude after its dialog closes.
 */
#include "design/property_editors.h"

#include "design/formats_editor.h"
#include "kuvCntrr.h"
#include "rtl/sysutils.h"
#include "vcl/forms.h"

namespace {

// A component that is not a controller is ignored, so the verb or the button then does nothing.
void OpenFormatsEditor(IFormDesigner* Designer, TComponent* Controller) {
  auto* controller = dynamic_cast<TkuvController*>(Controller);
  if (!controller) return;
  ShowFormatsEditorClass(Designer, TkuvFormatsEditor::StaticClass(), controller, {feoAdd, feoDelete, feoMove});
}

}  // namespace

void TkuvControllerComponentEditor::ExecuteVerb(int Index) {
  if (Index == 0) OpenFormatsEditor(Designer(), Component());
}

String TkuvControllerComponentEditor::GetVerb(int Index) {
  return Index == 0 ? String("&Formats Editor...") : String();
}

int TkuvControllerComponentEditor::GetVerbCount() { return 1; }

void TkuvControlProperty::GetValues(const TGetStrProc& Proc) {
  auto* controller = dynamic_cast<TkuvController*>(GetComponent(0));
  if (!controller) return;
  TClass controlClass = controller->GetControlClass();
  TStringList names;
  // Collects every name of the property's declared type first, then keeps only the components that
  // inherit the class the controller asks for.
  Designer()->GetComponentNames(TypeInfoOf(GetPropInfo()->PropClass), [&](const String& s) { names.Add(s); });
  for (int i = 0; i < names.Count(); ++i) {
    TComponent* c = Designer()->GetComponent(names[i]);
    if (c && c->InheritsFrom(controlClass)) Proc(names[i]);
  }
}

TPropertyAttributes TkuvFormatsProperty::GetAttributes() {
  TPropertyAttributes a = TClassProperty::GetAttributes();
  a << paDialog;
  // Without sub-properties the Formats list cannot be expanded in the inspector and is edited only
  // through the editor.
  a >> paSubProperties;
  return a;
}

void TkuvFormatsProperty::Edit() {
  OpenFormatsEditor(Designer(), dynamic_cast<TComponent*>(GetComponent(0)));
}

void TkuvClsidExcludeProperty::Edit() {
  TStringListProperty::Edit();
  for (int c = 0; c < PropCount(); ++c) {
    auto* lines = dynamic_cast<TStrings*>(GetPropInfo()->GetObject(GetComponent(c)));
    if (!lines) continue;
    // Blank lines name no class: the dialog that uses the list skips them too.
    for (int i = lines->Count() - 1; i >= 0; --i)
      if (Trim(lines->Strings(i)).empty()) lines->Delete(i);
    // Blank lines are stripped from every selected component, but only the first component's lines
    // are parsed and reported.
    if (c != 0) continue;
    for (int i = 0; i < lines->Count(); ++i) {
      CLSID clsid;
      HRESULT hr = ClsidFromExcludeLine(lines->Strings(i), &clsid);
      if (FAILED(hr)) MessageDlg(lines->Strings(i) + "\r\n" + SysErrorMessage(hr), mtError, {mbOK}, 0);
    }
  }
}
