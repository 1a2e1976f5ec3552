// The headless design host: forms in design mode with their designers, the design windows
// that follow them, the environment's active designer, its registry key and the Object
// Inspector. Tests drive it as a developer would: open a form, drop components, select them,
// run component editor verbs, delete components and close the form.
#pragma once

#include <memory>
#include <vector>

#include "ide/design_intf.h"

class TDesignWindow;

// The designer of one form under design. Owns the form: closing the designer closes and
// frees it.
class TFormDesigner : public IFormDesigner, public IDesignerNotify {
 public:
  // Opens a new, empty form named FormName (class TForm) in design mode.
  explicit TFormDesigner(const String& FormName);
  // Takes over Form (a root made by the caller, loaded from a form file say) for design.
  explicit TFormDesigner(TCustomForm* Form);
  ~TFormDesigner() override;
  TFormDesigner(const TFormDesigner&) = delete;
  TFormDesigner& operator=(const TFormDesigner&) = delete;

  // ---- IFormDesigner ----
  TCustomForm* Form() const override { return form_; }
  void Modified() override;
  void GetComponentNames(PTypeInfo TypeData, const TGetStrProc& Proc) override;
  TComponent* GetComponent(const String& Name) override;
  String GetComponentName(TComponent* Component) override;
  std::unique_ptr<TDesignerSelectionList> CreateSelectionList() override;
  void GetSelections(TDesignerSelectionList& List) override;
  void SetSelections(const TDesignerSelectionList& List) override;
  void SelectComponent(TPersistent* Instance) override;
  bool IsDesignMsg(TControl* Sender, TMessage& Message) override;
  String UniqueName(const String& BaseName) override;

  // ---- IDesignerNotify ----
  void Notification(TPersistent* AnObject, TOperation Operation) override;

  // Drops a component of ComponentClass from the palette: owned by the form, named uniquely
  // after its class, placed on Parent (or the form) when it is a control, and selected.
  TComponent* DropComponent(TClass ComponentClass, TWinControl* Parent = nullptr);
  // Deletes Component as the Delete key would: it is freed and the design windows hear of it.
  void DeleteComponent(TComponent* Component);
  // The context-menu verbs of Component's editor, and running one.
  std::vector<String> Verbs(TComponent* Component);
  void ExecuteVerb(TComponent* Component, int Index);
  // The property editor of Component's property PropName (nil when hidden).
  std::unique_ptr<TPropertyEditor> PropertyEditor(TComponent* Component, const String& PropName);
  // Closes the form: the design windows hear FormClosed, then the form is freed.
  void CloseForm();
  // The selection as a list of objects, in the order selected.
  std::vector<TPersistent*> Selection() const { return selection_; }
  // How many times the root was reported modified.
  int ModifiedCount() const { return modifiedCount_; }

 private:
  void Attach();
  TCustomForm* form_ = nullptr;
  std::vector<TPersistent*> selection_;
  int modifiedCount_ = 0;
};

// The designer whose form the developer works on now (set when a form is activated through
// its design-message hook), or nil.
IFormDesigner* ActiveDesigner();
void SetActiveDesigner(IFormDesigner* Designer);

// The environment's base registry key below HKEY_CURRENT_USER.
String BaseRegistryKey();
void SetBaseRegistryKey(const String& Key);

// The Object Inspector: editors hand it a typed character (0 for Enter) to bring it forward
// and start editing the selected property with that character. The stand-in records them.
void ActivateInspector(char Ch);
const std::vector<char>& InspectorActivations();
void ClearInspectorActivations();

// ---- design windows ----

// A window of the environment that follows designers (collection editors and the like). Every
// open design window hears of deleted components, closed forms and modified roots of every
// designer; it checks itself whether the news concerns its own.
class TDesignWindow : public TForm {
  KUV_CLASS(TDesignWindow, TForm)
 public:
  explicit TDesignWindow(TComponent* AOwner);
  ~TDesignWindow() override;

  IFormDesigner* Designer() const { return designer_; }
  void SetDesigner(IFormDesigner* Value) { designer_ = Value; }

  virtual void ComponentDeleted(IPersistent Item);
  virtual void FormClosed(TCustomForm* Form);
  virtual void FormModified();
  // The window became the active one (WM_ACTIVATE): the environment makes its designer the
  // active one.
  virtual void Activated();
  // Shows the window and brings it forward; it hears Activated.
  void Activate();

 protected:
  void Dispatch(TMessage& Message) override;

 private:
  IFormDesigner* designer_ = nullptr;
  bool activated_ = false;
};

// A design window with a tool bar (ToolBar1) whose buttons can be shown large, with text labels.
class TToolbarDesignWindow : public TDesignWindow {
  KUV_CLASS(TToolbarDesignWindow, TDesignWindow)
 public:
  explicit TToolbarDesignWindow(TComponent* AOwner);

  class TToolBar* ToolBar1() const { return toolBar1_; }
  bool LargeButtons() const { return largeButtons_; }
  // Large buttons are 39 x 38 pixels with their captions; small ones 23 x 22.
  void SetLargeButtons(bool Value);

 private:
  class TToolBar* toolBar1_;
  bool largeButtons_ = false;
};

// The open design windows, oldest first.
const std::vector<TDesignWindow*>& DesignWindows();
