/*
 * Keeps the process-wide design-time registry and the editors built from it. The Register
 * functions append to one shared table in call order. The lookups (GetComponentEditor,
 * GetPropertyEditor, VisibleProperties, IsNoIcon, CreateAction) scan that table, rank the matches
 * by class distance or depth, and let later entries win ties. Property editors read the first
 * selected component, write every selected component, and then call the designer's Modified once.
 * The string-list dialog takes its answers from a queue filled by ScriptStringListDialog and
 * records each showing.
 */
#include "ide/design_intf.h"

#include <algorithm>
#include <deque>
#include <map>

#include "rtl/sysutils.h"
#include "vcl/component.h"

const char* const SCantAddToFrame = "Cannot add components to an inline frame instance";

// ---- types ----

PTypeInfo TypeInfoOf(TClass ClassType) {
  // One record per class is created on first request and kept for the process, so repeated calls
  // for a class return the same pointer; operator[] inserts an empty slot the first time, which
  // the next line fills.
  static std::map<TClass, std::unique_ptr<TTypeInfo>> types;
  auto& slot = types[ClassType];
  if (!slot) slot = std::make_unique<TTypeInfo>(TTypeInfo{tkClass, ClassType->ClassName(), ClassType});
  return slot.get();
}

PTypeInfo IntegerTypeInfo() {
  static const TTypeInfo info{tkInteger, "Integer", nullptr};
  return &info;
}

PTypeInfo StringTypeInfo() {
  static const TTypeInfo info{tkLString, "String", nullptr};
  return &info;
}

PTypeInfo BooleanTypeInfo() {
  static const TTypeInfo info{tkEnumeration, "Boolean", nullptr};
  return &info;
}

// Builds the record by value; integer and string properties copy the shared named records. An
// enumeration whose EnumInfo names "TAlign" yields {tkEnumeration, "TAlign"}, which TypeFits then
// matches against registrations by name, ignoring case.
TTypeInfo PropertyType(const TPropInfo& Prop) {
  switch (Prop.Kind) {
    case tkClass: return TTypeInfo{tkClass, Prop.PropClass->ClassName(), Prop.PropClass};
    case tkEnumeration:
    case tkSet: return TTypeInfo{Prop.Kind, Prop.EnumInfo ? Prop.EnumInfo->TypeName : String(), nullptr};
    case tkInteger: return *IntegerTypeInfo();
    case tkLString: return *StringTypeInfo();
    case tkWString: return TTypeInfo{tkWString, "WideString", nullptr};
    case tkChar: return TTypeInfo{tkChar, "Char", nullptr};
    case tkInt64: return TTypeInfo{tkInt64, "Int64", nullptr};
    // Floats are named "Currency" only for ftCurr; every other float type is named "Double".
    case tkFloat: return TTypeInfo{tkFloat, Prop.FloatType == ftCurr ? "Currency" : "Double", nullptr};
    case tkMethod: return TTypeInfo{tkMethod, "TMethod", nullptr};
    default: return TTypeInfo{Prop.Kind, String(), nullptr};
  }
}

// ---- selection list ----

int TDesignerSelectionList::Add(IPersistent Item) {
  // A duplicate returns its existing index and is not appended again, so each item appears at most
  // once.
  int i = IndexOf(Item);
  if (i >= 0) return i;
  items_.push_back(Item);
  return Count() - 1;
}

int TDesignerSelectionList::IndexOf(IPersistent Item) const {
  auto it = std::find(items_.begin(), items_.end(), Item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

// Removing shifts the indices of later items down by one.
void TDesignerSelectionList::Remove(IPersistent Item) { std::erase(items_, Item); }

// ---- registration tables ----

namespace {

struct TPropertyEditorEntry {
  PTypeInfo Type;
  TClass ComponentClass;
  String Name;
  TPropertyEditorClass Editor;
};

struct TComponentEditorEntry {
  TClass ComponentClass;
  TComponentEditorClass Editor;
};

// Each table keeps registration order, which matters because the lookups let the later of two
// equally ranked entries win.
struct TRegistrations {
  std::vector<TPaletteEntry> palette;
  std::vector<TClass> noIcon;
  std::vector<TComponentEditorEntry> componentEditors;
  std::vector<TPropertyEditorEntry> propertyEditors;
  std::vector<TRegisteredAction> actions;
};

// A function-local static is constructed on first use, so registrations made during static
// initialisation of other files still find it.
TRegistrations& Registry() {
  static TRegistrations r;
  return r;
}

// How many steps Derived is below Base (0: the same class), or -1 when it does not descend.
int ClassDistance(TClass Derived, TClass Base) {
  // The comma step counts one per parent followed. For a chain C, then B, then A, the distance
  // from C to A is 2. The loop ends at a null parent.
  int n = 0;
  for (TClass c = Derived; c; c = c->ClassParent(), ++n)
    if (c == Base) return n;
  return -1;
}

// Counts the class and all its ancestors, so a root class has depth 1 and a more derived class
// always ranks deeper than any of its ancestors.
int ClassDepth(TClass c) {
  int n = 0;
  for (; c; c = c->ClassParent()) ++n;
  return n;
}

// A class registration fits any descendant of its class; other registrations need the same kind
// and a case-insensitive name match.
bool TypeFits(PTypeInfo Registered, const TTypeInfo& Actual) {
  if (Registered->Kind == tkClass)
    return Actual.Kind == tkClass && ClassDistance(Actual.ClassType, Registered->ClassType) >= 0;
  return Registered->Kind == Actual.Kind && SameText(Registered->Name, Actual.Name);
}

// One queued dialog answer: the lines to assign and whether it ends with OK.
struct TStringListScript {
  std::vector<String> lines;
  bool ok;
};
// A deque, so answers are taken first-in first-out from the front.
std::deque<TStringListScript>& StringListScripts() {
  static std::deque<TStringListScript> s;
  return s;
}
std::vector<TStringListDialogShown>& StringListShown() {
  static std::vector<TStringListDialogShown> s;
  return s;
}

}  // namespace

void RegisterComponents(const String& Page, const std::vector<TClass>& ComponentClasses) {
  for (TClass c : ComponentClasses) {
    // Each class goes through RegisterClass and is then appended; registering a class twice lists
    // it twice.
    RegisterClass(c);
    Registry().palette.push_back({Page, c});
  }
}

void RegisterNoIcon(const std::vector<TClass>& ComponentClasses) {
  for (TClass c : ComponentClasses) {
    RegisterClass(c);
    Registry().noIcon.push_back(c);
  }
}

void RegisterComponentEditor(TClass ComponentClass, TComponentEditorClass EditorClass) {
  Registry().componentEditors.push_back({ComponentClass, std::move(EditorClass)});
}

void RegisterPropertyEditor(PTypeInfo PropertyType, TClass ComponentClass, const String& PropertyName,
                            TPropertyEditorClass EditorClass) {
  Registry().propertyEditors.push_back({PropertyType, ComponentClass, PropertyName, std::move(EditorClass)});
}

void RegisterActions(const String& Category, const std::vector<TClass>& ActionClasses, TClass Resource) {
  for (TClass c : ActionClasses) {
    RegisterClass(c);
    Registry().actions.push_back({Category, c, Resource});
  }
}

const std::vector<TPaletteEntry>& PaletteEntries() { return Registry().palette; }

bool IsNoIcon(TClass ComponentClass) {
  // True when the class or any of its ancestors was registered, so descendants of a no-icon class
  // get no icon either.
  for (TClass c : Registry().noIcon)
    if (ClassDistance(ComponentClass, c) >= 0) return true;
  return false;
}

const std::vector<TRegisteredAction>& RegisteredActions() { return Registry().actions; }

// Assigning a fresh table empties all five vectors at once; references returned by PaletteEntries
// and RegisteredActions now see empty lists.
void UnregisterDesignTimeItems() { Registry() = TRegistrations(); }

std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* Component, IFormDesigner* Designer) {
  const TComponentEditorEntry* best = nullptr;
  int bestDistance = 0;
  for (const auto& e : Registry().componentEditors) {
    int d = ClassDistance(Component->ClassType(), e.ComponentClass);
    if (d < 0) continue;
    // The nearest registered ancestor wins, and `<=` lets a later registration at the same
    // distance replace an earlier one. With entries at distances 2 and 0, the distance-0 entry
    // wins; with two entries for the same class, the second wins.
    if (!best || d <= bestDistance) {
      best = &e;
      bestDistance = d;
    }
  }
  // The factory returns a raw pointer, which is wrapped here so the caller owns the editor.
  if (best) return std::unique_ptr<TComponentEditor>(best->Editor(Component, Designer));
  return std::make_unique<TComponentEditor>(Component, Designer);
}

namespace {

// The registration that decides the editor of Prop for objects of InstanceClass, or nil.
const TPropertyEditorEntry* FindPropertyEditorEntry(TClass InstanceClass, const TPropInfo& Prop) {
  TTypeInfo type = PropertyType(Prop);
  const TPropertyEditorEntry* best = nullptr;
  // Rank: component class depth (none ranks lowest), property type depth, named or not.
  auto rank = [](const TPropertyEditorEntry& e) {
    // The tuples compare left to right, so the component-class depth outweighs everything else. An
    // entry limited to a depth-5 class ranks (5,…) and beats an unrestricted entry ranked (0,3,1).
    return std::tuple<int, int, int>(e.ComponentClass ? ClassDepth(e.ComponentClass) : 0,
                                     e.Type->Kind == tkClass ? ClassDepth(e.Type->ClassType) : 0,
                                     e.Name.empty() ? 0 : 1);
  };
  for (const auto& e : Registry().propertyEditors) {
    if (!TypeFits(e.Type, type)) continue;
    // A null ComponentClass applies to every instance class.
    if (e.ComponentClass && ClassDistance(InstanceClass, e.ComponentClass) < 0) continue;
    if (!e.Name.empty() && !SameText(e.Name, Prop.Name)) continue;
    // Using `>=` means a later registration of equal rank replaces the earlier one.
    if (!best || rank(e) >= rank(*best)) best = &e;
  }
  return best;
}

}  // namespace

std::unique_ptr<TPropertyEditor> GetPropertyEditor(IFormDesigner* Designer, std::vector<TPersistent*> Components,
                                                   const String& PropName) {
  // The property must be published by every component. The editor is chosen for the first
  // component's class only.
  if (Components.empty()) return nullptr;
  const TPropInfo* prop = Components[0]->ClassType()->FindProperty(PropName);
  if (!prop) return nullptr;
  for (TPersistent* c : Components)
    if (!c->ClassType()->FindProperty(PropName)) return nullptr;
  const TPropertyEditorEntry* entry = FindPropertyEditorEntry(Components[0]->ClassType(), *prop);
  if (entry) {
    // A winning registration without a factory hides the property, so nil is returned even though
    // the property exists.
    if (!entry->Editor) return nullptr;
    return std::unique_ptr<TPropertyEditor>(entry->Editor(Designer, std::move(Components), prop));
  }
  // The fallback order is: class properties descending from TComponent, then other classes, then
  // everything else.
  if (prop->Kind == tkClass && ClassDistance(prop->PropClass, TComponent::StaticClass()) >= 0)
    return std::make_unique<TComponentProperty>(Designer, std::move(Components), prop);
  if (prop->Kind == tkClass) return std::make_unique<TClassProperty>(Designer, std::move(Components), prop);
  return std::make_unique<TOrdinalProperty>(Designer, std::move(Components), prop);
}

std::vector<String> VisibleProperties(TPersistent* Instance) {
  std::vector<String> names;
  for (const TPropInfo& p : Instance->ClassType()->Properties()) {
    // Uses the same lookup as GetPropertyEditor. A property with no registration at all stays
    // visible.
    const TPropertyEditorEntry* e = FindPropertyEditorEntry(Instance->ClassType(), p);
    if (e && !e->Editor) continue;
    names.push_back(p.Name);
  }
  return names;
}

namespace {

// Copies the published values (not the name, references or events) from Source to Dest.
void CopyPublishedValues(TComponent* Source, TComponent* Dest) {
  for (const TPropInfo& p : Source->ClassType()->Properties()) {
    // Skipping Name keeps the new action's own unique name. Float properties also fall to the
    // default case and are not copied.
    if (SameText(p.Name, "Name") || p.ReadOnly) continue;
    switch (p.Kind) {
      case tkInteger: case tkChar: case tkEnumeration: case tkSet: case tkInt64:
        p.SetOrd(Dest, p.GetOrd(Source));
        break;
      case tkLString: p.SetStr(Dest, p.GetStr(Source)); break;
      case tkWString: p.SetWStr(Dest, p.GetWStr(Source)); break;
      default: break;
    }
  }
}

}  // namespace

TBasicAction* CreateAction(TComponent* Owner, TClass ActionClass) {
  // The static_cast relies on ActionClass describing a TBasicAction descendant.
  TBasicAction* action = static_cast<TBasicAction*>(ActionClass->CreateComponent(Owner));
  for (const auto& r : Registry().actions) {
    if (r.ActionClass != ActionClass || !r.Resource) continue;
    // A fresh module is built without an owner and destroyed at the end of this iteration.
    std::unique_ptr<TComponent> module(r.Resource->CreateComponent(nullptr));
    for (int i = 0; i < module->ComponentCount(); ++i) {
      TComponent* c = module->Components(i);
      // Only an exact class match is copied, not a descendant.
      if (c->ClassType() != ActionClass) continue;
      CopyPublishedValues(c, action);
      break;
    }
    // Only the first registration of ActionClass with a resource is used, even when its module
    // holds no such action.
    break;
  }
  return action;
}

// ---- property editors ----

TPropertyEditor::TPropertyEditor(IFormDesigner* Designer, std::vector<TPersistent*> Components, const TPropInfo* Prop)
    : designer_(Designer), components_(std::move(Components)), prop_(Prop) {}

TPropertyAttributes TPropertyEditor::GetAttributes() { return {paMultiSelect, paRevertable}; }

void TPropertyEditor::GetValues(const TGetStrProc&) {}

void TPropertyEditor::Edit() {}

String TPropertyEditor::GetValue() { return "(unknown)"; }

void TPropertyEditor::SetValue(const String&) {}

// The attributes are checked after collecting. The stable, case-insensitive sort keeps GetValues
// order among values that differ only in case.
std::vector<String> TPropertyEditor::ValueList() {
  std::vector<String> values;
  GetValues([&](const String& s) { values.push_back(s); });
  if (GetAttributes().Contains(paSortList))
    std::stable_sort(values.begin(), values.end(), [](const String& a, const String& b) {
      return AnsiCompareText(a, b) < 0;
    });
  return values;
}

// Only component 0 is read; the values of the other selected components are not consulted.
int64_t TPropertyEditor::GetOrdValue() const { return prop_->GetOrd(GetComponent(0)); }

void TPropertyEditor::SetOrdValue(int64_t Value) {
  // Throws before any component is changed when the setter is missing. Otherwise every component
  // is written, followed by a single Modified call, which is skipped when there is no designer.
  if (!prop_->SetOrd) throw EPropertyError("Property " + prop_->Name + " is read-only");
  for (TPersistent* c : components_) prop_->SetOrd(c, Value);
  if (designer_) designer_->Modified();
}

String TPropertyEditor::GetStrValue() const { return prop_->GetStr(GetComponent(0)); }

void TPropertyEditor::SetStrValue(const String& Value) {
  if (!prop_->SetStr) throw EPropertyError("Property " + prop_->Name + " is read-only");
  for (TPersistent* c : components_) prop_->SetStr(c, Value);
  if (designer_) designer_->Modified();
}

TObject* TPropertyEditor::GetObjectValue() const { return prop_->GetObject(GetComponent(0)); }

void TPropertyEditor::SetObjectValue(TObject* Value) {
  if (!prop_->SetObject) throw EPropertyError("Property " + prop_->Name + " is read-only");
  for (TPersistent* c : components_) prop_->SetObject(c, Value);
  if (designer_) designer_->Modified();
}

TPropertyAttributes TOrdinalProperty::GetAttributes() {
  TPropertyAttributes a{paMultiSelect, paRevertable};
  // Only enumeration properties get the sorted drop-down.
  if (GetPropInfo()->Kind == tkEnumeration) a << paValueList << paSortList;
  return a;
}

void TOrdinalProperty::GetValues(const TGetStrProc& Proc) {
  const TPropInfo* p = GetPropInfo();
  // Sets, and enumerations without EnumInfo, offer no values.
  if (p->Kind != tkEnumeration || !p->EnumInfo) return;
  for (const String& n : p->EnumInfo->Names) Proc(n);
}

String TOrdinalProperty::GetValue() {
  return GetPropValueText(GetComponent(0), GetPropInfo()->Name);
}

void TOrdinalProperty::SetValue(const String& Value) {
  const TPropInfo* p = GetPropInfo();
  // String properties are stored as text. Enumerations are looked up by name. Integers are parsed,
  // so "abc" raises "'abc' is not a valid integer value". Char, set and wide-string kinds fall to
  // the default and raise.
  switch (p->Kind) {
    case tkLString: SetStrValue(Value); return;
    case tkEnumeration: {
      // A negative result from ValueOf, or a missing EnumInfo, means the name is unknown.
      int64_t v = p->EnumInfo ? p->EnumInfo->ValueOf(Value) : -1;
      if (v < 0) throw EPropertyError("Invalid property value");
      SetOrdValue(v);
      return;
    }
    case tkInteger:
    case tkInt64:
      try {
        SetOrdValue(StrToInt64(Value));
      } catch (const EConvertError&) {
        throw EPropertyError("'" + Value + "' is not a valid integer value");
      }
      return;
    default: throw EPropertyError("Invalid property value");
  }
}

TPropertyAttributes TComponentProperty::GetAttributes() {
  return {paMultiSelect, paValueList, paSortList, paRevertable};
}

void TComponentProperty::GetValues(const TGetStrProc& Proc) {
  TTypeInfo type = PropertyType(*GetPropInfo());
  // Goes through the cached class record so the designer lists components of the property's class
  // and its descendants.
  Designer()->GetComponentNames(TypeInfoOf(type.ClassType), Proc);
}

String TComponentProperty::GetValue() {
  TObject* value = GetObjectValue();
  // An empty reference shows as an empty string.
  return value ? Designer()->GetComponentName(static_cast<TComponent*>(value)) : String();
}

void TComponentProperty::SetValue(const String& Value) {
  TComponent* c = nullptr;
  if (!Value.empty()) {
    c = Designer()->GetComponent(Value);
    // Validates before SetObjectValue, so a bad name leaves every component unchanged.
    if (!c || !c->InheritsFrom(GetPropInfo()->PropClass)) throw EPropertyError("Invalid property value");
  }
  SetObjectValue(c);
}

TPropertyAttributes TClassProperty::GetAttributes() { return {paMultiSelect, paSubProperties, paReadOnly}; }

String TClassProperty::GetValue() { return "(" + GetPropInfo()->PropClass->ClassName() + ")"; }

TPropertyAttributes TStringListProperty::GetAttributes() {
  TPropertyAttributes a = TClassProperty::GetAttributes();
  // Swaps sub-property expansion for the dialog button and keeps multi-select and read-only.
  a >> paSubProperties;
  a << paDialog;
  return a;
}

void TStringListProperty::Edit() {
  // The dynamic_cast yields nil for an empty or non-TStrings value; the dialog then shows no
  // lines.
  auto* lines = dynamic_cast<TStrings*>(GetObjectValue());
  TStringListDialogShown shown;
  shown.Caption = "String list editor";
  for (int i = 0; lines && i < lines->Count(); ++i) shown.Lines.push_back(lines->Strings(i));
  // The showing is recorded even when no answer is queued.
  StringListShown().push_back(shown);
  auto& scripts = StringListScripts();
  // With no queued answer the dialog behaves as Cancel: nothing changes and Modified is not
  // called.
  if (scripts.empty()) return;
  TStringListScript answer = std::move(scripts.front());
  scripts.pop_front();
  if (!answer.ok) return;
  for (int i = 0; i < PropCount(); ++i) {
    auto* target = dynamic_cast<TStrings*>(GetPropInfo()->GetObject(GetComponent(i)));
    // Components whose property value is not a TStrings are skipped.
    if (!target) continue;
    // BeginUpdate/EndUpdate bracket the Clear and the Adds so the list treats them as one update.
    target->BeginUpdate();
    target->Clear();
    for (const String& s : answer.lines) target->Add(s);
    target->EndUpdate();
  }
  // Modified is called once, even if every target was skipped.
  if (Designer()) Designer()->Modified();
}

// Answers queue in call order, and each Edit consumes one.
void ScriptStringListDialog(std::vector<String> Lines, bool Ok) {
  StringListScripts().push_back({std::move(Lines), Ok});
}

const std::vector<TStringListDialogShown>& ShownStringListDialogs() { return StringListShown(); }

// Drops both the recorded showings and any unused answers.
void ClearStringListDialogs() {
  StringListShown().clear();
  StringListScripts().clear();
}

// ---- component editors ----

TComponentEditor::TComponentEditor(TComponent* AComponent, IFormDesigner* ADesigner)
    : component_(AComponent), designer_(ADesigner) {}

void TComponentEditor::Edit() {
  // The base reports zero verbs, so a double-click does nothing unless a subclass adds verbs.
  if (GetVerbCount() > 0) ExecuteVerb(0);
}

void TComponentEditor::ExecuteVerb(int) {}

String TComponentEditor::GetVerb(int) { return String(); }

int TComponentEditor::GetVerbCount() { return 0; }
