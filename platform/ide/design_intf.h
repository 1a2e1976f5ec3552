// The design-time interfaces of the development environment: what a design-time package
// registers (palette components, component editors, property editors, actions), the property
// and component editor base classes, and the form designer that editors talk to.
//
// Everything runs on the main thread. Registrations live until they are taken back with
// UnregisterDesignTimeItems (a package being unloaded, or a test starting afresh).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "rtl/strings.h"
#include "vcl/actnlist.h"
#include "vcl/forms.h"

class IFormDesigner;
class TPropertyEditor;
class TComponentEditor;

// The environment's own errors, and the message for adding components to a frame that is
// placed inline on another form (its components belong to the frame's own unit).
KUV_DECLARE_EXCEPTION(EDesignError, Exception);
extern const char* const SCantAddToFrame;

// ---- types of properties ----

// The type of a published property as registrations name it: a class (any descendant fits),
// or an ordinal, string or method type known by its name ("Integer", "String", "TAlign").
struct TTypeInfo {
  TTypeKind Kind = tkUnknown;
  String Name;
  TClass ClassType = nullptr;  // tkClass only
};
using PTypeInfo = const TTypeInfo*;

// The type of a class reference (one record per class, kept for the process).
PTypeInfo TypeInfoOf(TClass ClassType);
template <class T>
PTypeInfo TypeInfoOf() {
  return TypeInfoOf(T::StaticClass());
}
// The named types of the run-time library.
PTypeInfo IntegerTypeInfo();
PTypeInfo StringTypeInfo();
PTypeInfo BooleanTypeInfo();
// The type of a published property: its class for class properties, its enumeration's type
// name for enumerations and sets, "Integer", "String" ... for the rest.
TTypeInfo PropertyType(const TPropInfo& Prop);

// ---- selections ----

// A designer's selection refers to components and other persistent objects.
using IPersistent = TPersistent*;
inline IPersistent MakeIPersistent(TPersistent* Instance) { return Instance; }
inline TPersistent* ExtractPersistent(IPersistent Item) { return Item; }

class TDesignerSelectionList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  IPersistent Items(int Index) const { return items_.at(static_cast<size_t>(Index)); }
  // Adds Item unless it is listed already; returns its index.
  int Add(IPersistent Item);
  int IndexOf(IPersistent Item) const;
  void Remove(IPersistent Item);
  void Clear() { items_.clear(); }
  bool Equals(const TDesignerSelectionList& Other) const { return items_ == Other.items_; }

 private:
  std::vector<IPersistent> items_;
};

// ---- the form designer ----

using TGetStrProc = std::function<void(const String& S)>;

// The designer of one root (a form under design), as editors see it.
class IFormDesigner {
 public:
  virtual ~IFormDesigner() = default;
  // The form (root) being designed.
  virtual TCustomForm* Form() const = 0;
  // Tells the environment that the root changed: every design window hears FormModified.
  virtual void Modified() = 0;
  // The names of the root's components whose class is TypeData's class or a descendant.
  virtual void GetComponentNames(PTypeInfo TypeData, const TGetStrProc& Proc) = 0;
  // The root's component of that name (case-blind), the root itself for its own name, or nil.
  virtual TComponent* GetComponent(const String& Name) = 0;
  virtual String GetComponentName(TComponent* Component) = 0;
  // A fresh, empty selection list.
  virtual std::unique_ptr<TDesignerSelectionList> CreateSelectionList() = 0;
  virtual void GetSelections(TDesignerSelectionList& List) = 0;
  virtual void SetSelections(const TDesignerSelectionList& List) = 0;
  // Makes Instance the only selected object (nil clears the selection).
  virtual void SelectComponent(TPersistent* Instance) = 0;
  // The design-message hook: the designer sees a message for a control of its root before
  // the control does; true when the designer handled it.
  virtual bool IsDesignMsg(TControl* Sender, TMessage& Message) = 0;
  // A unique name for a new component of ComponentClass ("Button1", "Button2" ...).
  virtual String UniqueName(const String& BaseName) = 0;
};
// The form designer of the interface a design window or editor holds (nil when it is none).
using IDesigner = IFormDesigner;

// ---- property editors ----

enum TPropertyAttribute {
  paValueList, paSubProperties, paDialog, paMultiSelect, paAutoUpdate, paSortList, paReadOnly,
  paRevertable
};
using TPropertyAttributes = TSet<TPropertyAttribute>;

// Edits one published property of one or more components (the Object Inspector's row).
class TPropertyEditor : public TObject {
 public:
  // Designer: the designer of the components' root; Components: the edited objects (at least
  // one); Prop: the property, published by every one of them.
  TPropertyEditor(IFormDesigner* Designer, std::vector<TPersistent*> Components, const TPropInfo* Prop);
  ~TPropertyEditor() override = default;

  IFormDesigner* Designer() const { return designer_; }
  TPersistent* GetComponent(int Index) const { return components_.at(static_cast<size_t>(Index)); }
  int PropCount() const { return static_cast<int>(components_.size()); }
  const TPropInfo* GetPropInfo() const { return prop_; }
  String GetName() const { return prop_->Name; }

  virtual TPropertyAttributes GetAttributes();
  // Hands every value the drop-down offers to Proc (nothing in the base).
  virtual void GetValues(const TGetStrProc& Proc);
  // The dialog behind the "..." button (nothing in the base).
  virtual void Edit();
  // The value shown for the first component, and setting it on every component from text.
  virtual String GetValue();
  virtual void SetValue(const String& Value);
  // Every value GetValues offers, in order (sorted with paSortList), as the drop-down shows.
  std::vector<String> ValueList();

 protected:
  int64_t GetOrdValue() const;
  void SetOrdValue(int64_t Value);
  String GetStrValue() const;
  void SetStrValue(const String& Value);
  TObject* GetObjectValue() const;
  void SetObjectValue(TObject* Value);

 private:
  IFormDesigner* designer_;
  std::vector<TPersistent*> components_;
  const TPropInfo* prop_;
};
using TPropertyEditorClass = std::function<TPropertyEditor*(IFormDesigner*, std::vector<TPersistent*>,
                                                             const TPropInfo*)>;
template <class E>
TPropertyEditorClass PropertyEditorClass() {
  return [](IFormDesigner* d, std::vector<TPersistent*> c, const TPropInfo* p) -> TPropertyEditor* {
    return new E(d, std::move(c), p);
  };
}

// Ordinal, string and enumeration properties edited as text.
class TOrdinalProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  void GetValues(const TGetStrProc& Proc) override;
  String GetValue() override;
  void SetValue(const String& Value) override;
};

// A reference to another component of the root: offers the names of the fitting components.
class TComponentProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  void GetValues(const TGetStrProc& Proc) override;
  String GetValue() override;
  // "" clears the reference; an unknown name or one of the wrong class raises
  // EPropertyError "Invalid property value".
  void SetValue(const String& Value) override;
};

// A sub-object (font, list, collection): shown as "(TClassName)", edited through its own
// properties.
class TClassProperty : public TPropertyEditor {
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  String GetValue() override;
};

// A string list, edited in the string-list dialog.
class TStringListProperty : public TClassProperty {
 public:
  using TClassProperty::TClassProperty;
  TPropertyAttributes GetAttributes() override;
  // Shows the string-list dialog with the first component's lines; OK assigns the edited
  // lines to the property of every component and tells the designer.
  void Edit() override;
};

// The string-list dialog. The stand-in records each showing and answers with the next
// scripted answer: new lines and OK, or Cancel. Without one it answers Cancel.
struct TStringListDialogShown {
  String Caption;
  std::vector<String> Lines;
};
void ScriptStringListDialog(std::vector<String> Lines, bool Ok = true);
const std::vector<TStringListDialogShown>& ShownStringListDialogs();
void ClearStringListDialogs();

// ---- component editors ----

// Edits a component on double-click and offers verbs in its context menu.
class TComponentEditor : public TObject {
 public:
  TComponentEditor(TComponent* AComponent, IFormDesigner* ADesigner);
  ~TComponentEditor() override = default;
  TComponent* Component() const { return component_; }
  IFormDesigner* Designer() const { return designer_; }
  // Double-click: the first verb when there is one, else nothing.
  virtual void Edit();
  virtual void ExecuteVerb(int Index);
  virtual String GetVerb(int Index);
  virtual int GetVerbCount();

 private:
  TComponent* component_;
  IFormDesigner* designer_;
};
using TComponentEditorClass = std::function<TComponentEditor*(TComponent*, IFormDesigner*)>;
template <class E>
TComponentEditorClass ComponentEditorClass() {
  return [](TComponent* c, IFormDesigner* d) -> TComponentEditor* { return new E(c, d); };
}

// ---- registration ----

// Puts ComponentClasses on the palette page Page, in order.
void RegisterComponents(const String& Page, const std::vector<TClass>& ComponentClasses);
// Classes that are components but get no palette icon.
void RegisterNoIcon(const std::vector<TClass>& ComponentClasses);
void RegisterComponentEditor(TClass ComponentClass, TComponentEditorClass EditorClass);
// An editor for properties of type PropertyType (classes: that class and its descendants),
// limited to ComponentClass and its descendants when given, and to the property called
// PropertyName when given. An empty EditorClass hides the matching properties.
void RegisterPropertyEditor(PTypeInfo PropertyType, TClass ComponentClass, const String& PropertyName,
                            TPropertyEditorClass EditorClass);
// Action classes offered under Category; new actions of a class take their default properties
// from the action of that class in a fresh instance of the Resource module class.
void RegisterActions(const String& Category, const std::vector<TClass>& ActionClasses, TClass Resource);

struct TPaletteEntry {
  String Page;
  TClass ComponentClass;
};
const std::vector<TPaletteEntry>& PaletteEntries();
bool IsNoIcon(TClass ComponentClass);
struct TRegisteredAction {
  String Category;
  TClass ActionClass;
  TClass Resource;
};
const std::vector<TRegisteredAction>& RegisteredActions();

// The component editor for Component: the most specific registration for its class (later
// registrations win ties), else the default TComponentEditor. The caller owns it.
std::unique_ptr<TComponentEditor> GetComponentEditor(TComponent* Component, IFormDesigner* Designer);
// The editor for property PropName of Components: the registration with the most specific
// component class, then the most specific property type, then one naming the property wins;
// later registrations win ties. Without registration: TComponentProperty for component
// references, TClassProperty for other classes, TOrdinalProperty else. Nil when the property
// is hidden (a registration without editor) or not published.
std::unique_ptr<TPropertyEditor> GetPropertyEditor(IFormDesigner* Designer, std::vector<TPersistent*> Components,
                                                   const String& PropName);
// The names of the properties the Object Inspector shows for Instance (hidden ones left out).
std::vector<String> VisibleProperties(TPersistent* Instance);
// A new action of ActionClass owned by Owner, with the default properties copied from the
// registered resource module (caption, hint, image, shortcut, category...).
TBasicAction* CreateAction(TComponent* Owner, TClass ActionClass);

// Forgets every registration (palette, editors, actions).
void UnregisterDesignTimeItems();
