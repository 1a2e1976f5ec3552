/*
 * Keeps one process-wide host state (the active designer, the base registry key, the characters
 * handed to the inspector and the open design windows) and builds form designers and design
 * windows on it. A TFormDesigner puts its form into design mode and keeps the selection and a
 * modification count. It broadcasts modifications, removed components and the closing of its form
 * to every open TDesignWindow. Windows join the list in their constructor and leave it in their
 * destructor, so each broadcast walks a copy and rechecks each window before calling it.
 */
#include "ide/form_designer.h"

#include <algorithm>

#include "rtl/sysutils.h"
#include "vcl/comctrls.h"

namespace {

// Reached only through Host(); windows sit in the order they were constructed.
struct THostState {
  IFormDesigner* active = nullptr;
  String baseKey = "Software\\DesignHost\\1.0";
  std::vector<char> inspector;
  std::vector<TDesignWindow*> windows;
};

// A function-local static, built on first use, so the state exists before any designer or window
// touches it.
THostState& Host() {
  static THostState h;
  return h;
}

// Every open design window, taken as a copy: a window may close (and leave the list) while
// it hears the news.
std::vector<TDesignWindow*> WindowsNow() { return Host().windows; }

// A linear search of the live list; a window destroyed by an earlier callback of the same
// broadcast is no longer in it and is skipped.
bool StillOpen(TDesignWindow* w) {
  const auto& list = Host().windows;
  return std::find(list.begin(), list.end(), w) != list.end();
}

}  // namespace

// Not owned here; a designer clears it in its destructor and in CloseForm when it is the one set.
IFormDesigner* ActiveDesigner() { return Host().active; }
void SetActiveDesigner(IFormDesigner* Designer) { Host().active = Designer; }

String BaseRegistryKey() { return Host().baseKey; }
void SetBaseRegistryKey(const String& Key) { Host().baseKey = Key; }

void ActivateInspector(char Ch) { Host().inspector.push_back(Ch); }
const std::vector<char>& InspectorActivations() { return Host().inspector; }
void ClearInspectorActivations() { Host().inspector.clear(); }

const std::vector<TDesignWindow*>& DesignWindows() { return Host().windows; }

// ---- the form designer ----

TFormDesigner::TFormDesigner(const String& FormName) {
  form_ = new TForm(nullptr);
  form_->SetName(FormName);
  form_->SetCaption(FormName);
  Attach();
}

// Though the caller made the form, CloseForm frees it just as it frees one made by the other
// constructor.
TFormDesigner::TFormDesigner(TCustomForm* Form) : form_(Form) { Attach(); }

void TFormDesigner::Attach() {
  form_->SetDesigning(true);
  form_->SetDesigner(this);
}

TFormDesigner::~TFormDesigner() {
  // A designer that still has its form closes it, so windows hear FormClosed before the form is
  // freed.
  if (form_) CloseForm();
  if (Host().active == this) Host().active = nullptr;
}

void TFormDesigner::Modified() {
  // Counted before the broadcast, so a window reacting to FormModified already sees the new
  // ModifiedCount.
  ++modifiedCount_;
  for (TDesignWindow* w : WindowsNow())
    if (StillOpen(w)) w->FormModified();
}

void TFormDesigner::GetComponentNames(PTypeInfo TypeData, const TGetStrProc& Proc) {
  // Only class type info can match; unnamed components are skipped, and only components the form
  // owns are visited.
  if (!form_ || !TypeData || TypeData->Kind != tkClass) return;
  for (int i = 0; i < form_->ComponentCount(); ++i) {
    TComponent* c = form_->Components(i);
    if (!c->Name().empty() && c->InheritsFrom(TypeData->ClassType)) Proc(c->Name());
  }
}

TComponent* TFormDesigner::GetComponent(const String& Name) {
  if (!form_) return nullptr;
  // The form itself matches its own name, case-blind, before its owned components are searched.
  if (SameText(Name, form_->Name())) return form_;
  return form_->FindComponent(Name);
}

String TFormDesigner::GetComponentName(TComponent* Component) {
  if (!Component) return String();
  // E.g. a Button1 owned by Form2, asked of another form's designer, comes back as
  // "Form2.Button1"; an ownerless component gives its bare name.
  if (Component == form_ || Component->Owner() == form_) return Component->Name();
  // A component of another root is named with its root, as references across forms are.
  return Component->Owner() ? Component->Owner()->Name() + "." + Component->Name() : Component->Name();
}

std::unique_ptr<TDesignerSelectionList> TFormDesigner::CreateSelectionList() {
  return std::make_unique<TDesignerSelectionList>();
}

void TFormDesigner::GetSelections(TDesignerSelectionList& List) {
  List.Clear();
  for (TPersistent* p : selection_) List.Add(MakeIPersistent(p));
}

void TFormDesigner::SetSelections(const TDesignerSelectionList& List) {
  selection_.clear();
  for (int i = 0; i < List.Count(); ++i) {
    TPersistent* p = ExtractPersistent(List.Items(i));
    // Duplicates are dropped and the first occurrence keeps its place, so the selection follows
    // the order of List.
    if (std::find(selection_.begin(), selection_.end(), p) == selection_.end()) selection_.push_back(p);
  }
}

void TFormDesigner::SelectComponent(TPersistent* Instance) {
  selection_.clear();
  if (Instance) selection_.push_back(Instance);
}

bool TFormDesigner::IsDesignMsg(TControl* Sender, TMessage& Message) {
  // The low word of WParam is the activation state, zero on deactivation; only activation of this
  // designer's own form makes it the active designer, and that message is consumed.
  if (Message.Msg == WM_ACTIVATE && Sender == form_ && (Message.WParam & 0xFFFF) != 0) {
    Host().active = this;
    return true;
  }
  return false;
}

String TFormDesigner::UniqueName(const String& BaseName) {
  // Counts up from 1: for "Button" it tries "Button1", then "Button2", until GetComponent finds no
  // such name.
  for (int n = 1;; ++n) {
    String candidate = BaseName + IntToStr(n);
    if (!GetComponent(candidate)) return candidate;
  }
}

void TFormDesigner::Notification(TPersistent* AnObject, TOperation Operation) {
  // The removed object leaves the selection before windows hear of it.
  if (Operation != opRemove) return;
  std::erase(selection_, AnObject);
  for (TDesignWindow* w : WindowsNow())
    if (StillOpen(w)) w->ComponentDeleted(MakeIPersistent(AnObject));
}

TComponent* TFormDesigner::DropComponent(TClass ComponentClass, TWinControl* Parent) {
  TComponent* c = ComponentClass->CreateComponent(form_);
  String base = ComponentClass->ClassName();
  // E.g. TButton gives "Button", then "Button1" through UniqueName; a one-letter class name keeps
  // its letter.
  if (base.size() > 1 && (base[0] == 'T' || base[0] == 't')) base.erase(0, 1);
  c->SetName(UniqueName(base));
  // Only controls get a parent; a missing Parent means the form.
  if (auto* control = dynamic_cast<TControl*>(c)) control->SetParent(Parent ? Parent : form_);
  SelectComponent(c);
  Modified();
  return c;
}

void TFormDesigner::DeleteComponent(TComponent* Component) {
  delete Component;
  Modified();
}

std::vector<String> TFormDesigner::Verbs(TComponent* Component) {
  std::unique_ptr<TComponentEditor> editor = GetComponentEditor(Component, this);
  std::vector<String> verbs;
  for (int i = 0; i < editor->GetVerbCount(); ++i) verbs.push_back(editor->GetVerb(i));
  return verbs;
}

void TFormDesigner::ExecuteVerb(TComponent* Component, int Index) {
  GetComponentEditor(Component, this)->ExecuteVerb(Index);
}

std::unique_ptr<TPropertyEditor> TFormDesigner::PropertyEditor(TComponent* Component, const String& PropName) {
  return GetPropertyEditor(this, {Component}, PropName);
}

void TFormDesigner::CloseForm() {
  if (!form_) return;
  TCustomForm* form = form_;
  // Windows hear FormClosed while the form is alive and still attached, so they can still inspect
  // it.
  for (TDesignWindow* w : WindowsNow())
    if (StillOpen(w)) w->FormClosed(form);
  // The form is detached and form_ cleared before the delete; the selection is emptied because its
  // objects belong to that form.
  form->SetDesigner(nullptr);
  form_ = nullptr;
  selection_.clear();
  if (Host().active == this) Host().active = nullptr;
  delete form;
}

// ---- design windows ----

TDesignWindow::TDesignWindow(TComponent* AOwner) : TForm(AOwner) { Host().windows.push_back(this); }

// Leaving the list here is what lets StillOpen skip a window destroyed during a broadcast.
TDesignWindow::~TDesignWindow() { std::erase(Host().windows, this); }

void TDesignWindow::ComponentDeleted(IPersistent) {}
void TDesignWindow::FormClosed(TCustomForm*) {}
void TDesignWindow::FormModified() {}
void TDesignWindow::Activated() {}

void TDesignWindow::Activate() {
  // Cleared before Show: if showing delivers WM_ACTIVATE, Dispatch sets the flag and has already
  // called Activated, so it is not called a second time.
  activated_ = false;
  Show();
  // A window that was the active one already hears no WM_ACTIVATE.
  if (!activated_) Activated();
}

void TDesignWindow::Dispatch(TMessage& Message) {
  TForm::Dispatch(Message);
  // The base dispatch runs first; any activation state other than WA_INACTIVE counts.
  if (Message.Msg == WM_ACTIVATE && (Message.WParam & 0xFFFF) != WA_INACTIVE) {
    activated_ = true;
    Activated();
  }
}

TToolbarDesignWindow::TToolbarDesignWindow(TComponent* AOwner) : TDesignWindow(AOwner) {
  toolBar1_ = new TToolBar(this);
  toolBar1_->SetName("ToolBar1");
  toolBar1_->SetParent(this);
  toolBar1_->SetBounds(0, 0, ClientWidth(), 29);
  toolBar1_->SetAlign(alTop);
}

void TToolbarDesignWindow::SetLargeButtons(bool Value) {
  largeButtons_ = Value;
  // ArrangeButtons comes last so the buttons are laid out with the new sizes.
  toolBar1_->SetButtonWidth(Value ? 39 : 23);
  toolBar1_->SetButtonHeight(Value ? 38 : 22);
  toolBar1_->SetShowCaptions(Value);
  toolBar1_->SetHeight(Value ? 44 : 29);
  toolBar1_->ArrangeButtons();
}
