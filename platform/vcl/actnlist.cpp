/*
 * Implements actions and the links that tie clients to them. A TBasicActionLink registers with its
 * action, and the action calls each registered link's Change, and so the client's OnChange, when
 * its state changes or the action is destroyed. Execute and Update pass down the class chain.
 * TCustomAction first updates and checks Enabled and Visible. TContainedAction then asks its
 * action list's OnExecute or OnUpdate. TBasicAction tries its own handler, then DispatchToTarget.
 * SetActionList keeps an action and its TCustomActionList pointing at each other, and the list
 * detaches its actions when destroyed.
 */
#include "vcl/actnlist.h"

#include <algorithm>

#include "vcl/forms.h"

// ---- TBasicActionLink ----

TBasicActionLink::~TBasicActionLink() {
  // Unregisters, so the action never calls Change on a link that no longer exists.
  if (action_) action_->UnRegisterChanges(this);
}

// Leaves the old action before joining the new one. Change runs once on linking, so the client
// copies the new action's state at once; setting nil unregisters and calls no Change.
void TBasicActionLink::SetAction(TBasicAction* Value) {
  if (Value == action_) return;
  if (action_) action_->UnRegisterChanges(this);
  action_ = Value;
  if (action_) {
    action_->RegisterChanges(this);
    Change();
  }
}

// ActionComponent is AComponent only while the action runs: TClear's destructor resets it to nil
// even when Execute throws. The local copy lets that reset reach the action that ran, whatever
// happens to action_ meanwhile.
bool TBasicActionLink::Execute(TComponent* AComponent) {
  if (!action_) return false;
  TBasicAction* action = action_;
  action->SetActionComponent(AComponent);
  struct TClear {
    TBasicAction* a;
    ~TClear() { a->SetActionComponent(nullptr); }
  } clear{action};
  return action->Execute();
}

// False without an action; otherwise the action's own result, so true only when someone handled
// the update.
bool TBasicActionLink::Update() { return action_ && action_->Update(); }

void TBasicActionLink::Change() {
  if (OnChange) OnChange(this);
}

// ---- TBasicAction ----

TBasicAction::~TBasicAction() {
  // The clients keep their links: they only lose the action.
  for (TBasicActionLink* link : clients_) link->action_ = nullptr;
  // The link pointers were nulled above and the list is emptied before any Change call. A link
  // that calls SetAction(nullptr) from OnChange therefore returns early, and UnRegisterChanges
  // finds nothing.
  std::vector<TBasicActionLink*> links;
  links.swap(clients_);
  for (TBasicActionLink* link : links) link->Change();
}

// The base accepts no target, so DispatchToTarget returns false for it; descendants override these
// three.
bool TBasicAction::HandlesTarget(TObject*) { return false; }
void TBasicAction::ExecuteTarget(TObject*) {}
void TBasicAction::UpdateTarget(TObject*) {}

// An OnExecute handler counts as handled without any target being asked; only without one is a
// target looked for.
bool TBasicAction::Execute() {
  if (OnExecute) {
    OnExecute(this);
    return true;
  }
  return DispatchToTarget(true);
}

// Same order as Execute, with OnUpdate and UpdateTarget.
bool TBasicAction::Update() {
  if (OnUpdate) {
    OnUpdate(this);
    return true;
  }
  return DispatchToTarget(false);
}

// Candidates are the focused control, then its parent form, or the main form when nothing has
// focus. A form that is itself the focused control is not offered twice. Only the first candidate
// that HandlesTarget accepts is served; an action that accepts the focused control never reaches
// the form.
bool TBasicAction::DispatchToTarget(bool Execute) {
  std::vector<TObject*> candidates;
  TWinControl* focused = Screen->ActiveControl();
  if (focused) candidates.push_back(focused);
  TCustomForm* form = focused ? GetParentForm(focused) : Application->MainForm();
  if (form && form != focused) candidates.push_back(form);
  for (TObject* target : candidates) {
    if (!HandlesTarget(target)) continue;
    if (Execute)
      ExecuteTarget(target);
    else
      UpdateTarget(target);
    return true;
  }
  return false;
}

// A second registration of the same link is ignored, so each link gets one Change per change.
void TBasicAction::RegisterChanges(TBasicActionLink* Value) {
  if (std::find(clients_.begin(), clients_.end(), Value) == clients_.end()) clients_.push_back(Value);
}

// Removes every occurrence; an unregistered link leaves the list unchanged.
void TBasicAction::UnRegisterChanges(TBasicActionLink* Value) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), Value), clients_.end());
}

void TBasicAction::Change() {
  // A client may unlink itself while it follows the change.
  std::vector<TBasicActionLink*> links = clients_;
  // Each link is checked against the live list before its Change, so a link unregistered by an
  // earlier link's handler is skipped.
  for (TBasicActionLink* link : links)
    if (std::find(clients_.begin(), clients_.end(), link) != clients_.end()) link->Change();
}

// ---- TContainedAction ----

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

// Moves the action from the old list's actions_ to the end of the new list's, and moves the
// free-notification registration along with it.
void TContainedAction::SetActionList(TCustomActionList* Value) {
  if (Value == actionList_) return;
  if (actionList_) {
    auto& list = actionList_->actions_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    actionList_->RemoveFreeNotification(this);
  }
  actionList_ = Value;
  if (actionList_) {
    actionList_->actions_.push_back(this);
    // Owners may differ (an action list on a data module, actions elsewhere).
    actionList_->FreeNotification(this);
  }
}

// Linear search; -1 also when the list does not hold the action.
int TContainedAction::Index() const {
  if (!actionList_) return -1;
  auto& list = actionList_->actions_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

bool TContainedAction::Execute() {
  // The list's OnExecute comes first; only when it leaves Handled false does the action try its
  // own OnExecute or a target.
  if (actionList_ && actionList_->ExecuteAction(this)) return true;
  return TBasicAction::Execute();
}

bool TContainedAction::Update() {
  // Same order for updates: the list's OnUpdate, then the action's own.
  if (actionList_ && actionList_->UpdateAction(this)) return true;
  return TBasicAction::Update();
}

TComponent* TContainedAction::GetParentComponent() const { return actionList_; }

void TContainedAction::SetParentComponent(TComponent* Value) {
  // Only an action list is taken as parent; nil or any other component leaves the action in its
  // current list.
  if (auto* list = dynamic_cast<TCustomActionList*>(Value)) SetActionList(list);
}

// ---- TCustomAction ----

void TCustomAction::Publish(TPublisher<TCustomAction>& p) {
  // Each Default equals the field's initial value in the class.
  p.StrProp("Caption", &TCustomAction::Caption, &TCustomAction::SetCaption);
  p.StrProp("Category", &TCustomAction::Category, &TCustomAction::SetCategory);
  p.BoolProp("Checked", &TCustomAction::Checked, &TCustomAction::SetChecked).Default(false);
  p.BoolProp("Enabled", &TCustomAction::Enabled, &TCustomAction::SetEnabled).Default(true);
  p.IntProp("HelpContext", &TCustomAction::HelpContext, &TCustomAction::SetHelpContext).Default(0);
  p.StrProp("Hint", &TCustomAction::Hint, &TCustomAction::SetHint);
  p.IntProp("ImageIndex", &TCustomAction::ImageIndex, &TCustomAction::SetImageIndex).Default(-1);
  p.IntProp("ShortCut", &TCustomAction::ShortCut, &TCustomAction::SetShortCut).Default(0);
  p.BoolProp("Visible", &TCustomAction::Visible, &TCustomAction::SetVisible).Default(true);
  p.EventProp("OnExecute", &TCustomAction::OnExecute, &TCustomAction::OnExecute);
  p.EventProp("OnUpdate", &TCustomAction::OnUpdate, &TCustomAction::OnUpdate);
}

void TCustomAction::SetCaption(const String& Value) {
  // The setters return early on an unchanged value, so linked clients get Change only on a real
  // change.
  if (Value == caption_) return;
  caption_ = Value;
  Change();
}

void TCustomAction::SetHint(const String& Value) {
  if (Value == hint_) return;
  hint_ = Value;
  Change();
}

void TCustomAction::SetEnabled(bool Value) {
  if (Value == enabled_) return;
  enabled_ = Value;
  Change();
}

void TCustomAction::SetChecked(bool Value) {
  if (Value == checked_) return;
  checked_ = Value;
  Change();
}

void TCustomAction::SetVisible(bool Value) {
  if (Value == visible_) return;
  visible_ = Value;
  Change();
}

void TCustomAction::SetImageIndex(Integer Value) {
  if (Value == imageIndex_) return;
  imageIndex_ = Value;
  Change();
}

void TCustomAction::SetShortCut(TShortCut Value) {
  if (Value == shortCut_) return;
  shortCut_ = Value;
  Change();
}

bool TCustomAction::Execute() {
  // Updating first lets a DisableIfNoHandler action with no handler become disabled before the
  // check; a disabled or hidden action runs nothing and reports false.
  Update();
  if (!enabled_ || !visible_) return false;
  return TContainedAction::Execute();
}

bool TCustomAction::Update() {
  bool handled = TContainedAction::Update();
  // When nothing handled the update, Enabled follows whether OnExecute is assigned. An action with
  // no list handler, no OnUpdate and no accepting target is disabled unless it has OnExecute.
  if (!handled && disableIfNoHandler_) SetEnabled(static_cast<bool>(OnExecute));
  return handled;
}

// ---- TCustomActionList ----

TCustomActionList::~TCustomActionList() {
  while (!actions_.empty()) actions_.back()->SetActionList(nullptr);
  // Drops the free-notification registration with the image list.
  SetImages(nullptr);
}

void TCustomActionList::Publish(TPublisher<TCustomActionList>& p) {
  p.ObjectProp("Images", &TCustomActionList::Images, &TCustomActionList::SetImages);
}

// Swaps the free-notification registration, so Notification can clear images_ when the image list
// is destroyed.
void TCustomActionList::SetImages(TCustomImageList* Value) {
  if (Value == images_) return;
  if (images_) images_->RemoveFreeNotification(this);
  images_ = Value;
  if (images_) images_->FreeNotification(this);
}

bool TCustomActionList::ExecuteAction(TBasicAction* Action) {
  // Handled starts false, so without a handler the list never claims the action and the action's
  // own handling follows.
  bool handled = false;
  if (OnExecute) OnExecute(Action, handled);
  return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* Action) {
  bool handled = false;
  if (OnUpdate) OnUpdate(Action, handled);
  return handled;
}

// Key and Shift are combined into one TShortCut; scNone matches nothing. A copy is walked so that
// running an action cannot disturb the loop. Only the first TCustomAction with that shortcut is
// asked, and its HandleShortCut result ends the search, so a disabled match returns false.
bool TCustomActionList::IsShortCut(Word Key, TShiftState Shift) {
  TShortCut shortCut = ::ShortCut(Key, Shift);
  if (shortCut == scNone) return false;
  std::vector<TContainedAction*> actions = actions_;
  for (TContainedAction* contained : actions) {
    auto* action = dynamic_cast<TCustomAction*>(contained);
    if (action && action->ShortCut() == shortCut) return action->HandleShortCut();
  }
  return false;
}

// Walks a copy and rechecks membership, so an action removed from the list during another action's
// Update is skipped.
void TCustomActionList::UpdateActions() {
  std::vector<TContainedAction*> actions = actions_;
  for (TContainedAction* action : actions)
    if (std::find(actions_.begin(), actions_.end(), action) != actions_.end()) action->Update();
}

void TCustomActionList::GetChildren(TGetChildProc Proc, TComponent* Root) {
  // Only the actions that Root owns are reported, so a form file stores under the list only that
  // root's actions.
  for (TContainedAction* action : actions_)
    if (action->Owner() == Root) Proc(action);
}

// A child not in the list is ignored. Order is clamped after removal to 0..size: with three
// actions, Order 10 puts the child last and -1 puts it first.
void TCustomActionList::SetChildOrder(TComponent* Child, int Order) {
  auto it = std::find(actions_.begin(), actions_.end(), Child);
  if (it == actions_.end()) return;
  TContainedAction* action = *it;
  actions_.erase(it);
  Order = std::clamp(Order, 0, static_cast<int>(actions_.size()));
  actions_.insert(actions_.begin() + Order, action);
}

void TCustomActionList::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  // On removal, a destroyed image list or action is dropped from the list's references.
  if (Operation != opRemove) return;
  if (AComponent == images_) images_ = nullptr;
  auto it = std::find(actions_.begin(), actions_.end(), AComponent);
  if (it != actions_.end()) actions_.erase(it);
}

void UpdateOwnedActions(TComponent* Root) {
  // Only components that Root owns directly are checked.
  for (int i = 0; i < Root->ComponentCount(); ++i)
    if (auto* list = dynamic_cast<TCustomActionList*>(Root->Components(i))) list->UpdateActions();
}

bool IsOwnedActionShortCut(TComponent* Root, Word Key, TShiftState Shift) {
  // Stops at the first list whose IsShortCut reports that an action ran.
  for (int i = 0; i < Root->ComponentCount(); ++i)
    if (auto* list = dynamic_cast<TCustomActionList*>(Root->Components(i)))
      if (list->IsShortCut(Key, Shift)) return true;
  return false;
}
