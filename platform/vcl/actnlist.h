// Actions: commands that menus, tool buttons and keys share.
//
// An action runs (Execute) and decides whether it is enabled (Update). Execute asks, in
// turn, its action list's OnExecute, its own OnExecute, and then the target it serves: the
// focused control of the application, then that control's form, each offered to the action
// through HandlesTarget and, when accepted, ExecuteTarget. Update goes the same way with
// OnUpdate and UpdateTarget; when nobody handles it, a TCustomAction that DisableIfNoHandler
// is enabled only when it has an OnExecute handler. The application updates the actions of
// every visible form's action lists whenever its message loop has nothing left to do.
//
// Clients (menu items, tool buttons) link to an action through a TBasicActionLink: they show
// the action's caption, hint, image, shortcut and state, and clicking them executes it.
// Shortcuts reach a form's menu and action lists before the focused control sees the key.
//
// Main thread only; Execute and Update may re-enter the message loop.
#pragma once

#include <functional>
#include <vector>

#include "vcl/component.h"
#include "vcl/imglist.h"
#include "vcl/shortcut.h"

class TBasicAction;
class TCustomAction;
class TCustomActionList;

// Connects a client to an action. The client owns the link; the action knows its links and
// tells them of every change, and of its own destruction (the link's action becomes nil).
class TBasicActionLink : public TObject {
 public:
  explicit TBasicActionLink(TObject* AClient) : client_(AClient) {}
  ~TBasicActionLink() override;

  TObject* Client() const { return client_; }
  TBasicAction* Action() const { return action_; }
  virtual void SetAction(TBasicAction* Value);
  // Runs the action on behalf of AComponent (its ActionComponent meanwhile).
  virtual bool Execute(TComponent* AComponent = nullptr);
  // Lets the action update itself now.
  virtual bool Update();
  // Called after the action changed (and once on linking): the client follows it.
  virtual void Change();

  TNotifyEvent OnChange;

 private:
  friend class TBasicAction;
  TObject* client_;
  TBasicAction* action_ = nullptr;
};

class TBasicAction : public TComponent {
  KUV_CLASS(TBasicAction, TComponent)
 public:
  explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}
  ~TBasicAction() override;

  // Whether the action works on Target (none in the base).
  virtual bool HandlesTarget(TObject* Target);
  virtual void ExecuteTarget(TObject* Target);
  virtual void UpdateTarget(TObject* Target);
  // Runs the action; true when someone handled it.
  virtual bool Execute();
  // Updates the action's state; true when someone handled it.
  virtual bool Update();

  // The client that is running the action (during Execute from a link), or nil.
  TComponent* ActionComponent() const { return actionComponent_; }
  void SetActionComponent(TComponent* Value) { actionComponent_ = Value; }

  void RegisterChanges(TBasicActionLink* Value);
  void UnRegisterChanges(TBasicActionLink* Value);
  int ClientCount() const { return static_cast<int>(clients_.size()); }

  TNotifyEvent OnExecute;
  TNotifyEvent OnUpdate;

 protected:
  // Tells the links that the action changed.
  void Change();
  // The focused control, then its form (or the main form): the first that the action
  // handles gets ExecuteTarget or UpdateTarget. True when one did.
  bool DispatchToTarget(bool Execute);

 private:
  std::vector<TBasicActionLink*> clients_;
  TComponent* actionComponent_ = nullptr;
};

// An action kept in an action list, under a category.
class TContainedAction : public TBasicAction {
  KUV_CLASS(TContainedAction, TBasicAction)
 public:
  explicit TContainedAction(TComponent* AOwner) : TBasicAction(AOwner) {}
  ~TContainedAction() override;

  TCustomActionList* ActionList() const { return actionList_; }
  void SetActionList(TCustomActionList* Value);
  const String& Category() const { return category_; }
  void SetCategory(const String& Value) { category_ = Value; }
  // Position in the action list, -1 without one.
  int Index() const;

  bool Execute() override;
  bool Update() override;

  // Form files store actions inside their action list.
  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;

 private:
  TCustomActionList* actionList_ = nullptr;
  String category_;
};

// An action with the state its clients show.
class TCustomAction : public TContainedAction {
  KUV_CLASS(TCustomAction, TContainedAction)
 public:
  explicit TCustomAction(TComponent* AOwner) : TContainedAction(AOwner) {}
  static void Publish(TPublisher<TCustomAction>& p);

  const String& Caption() const { return caption_; }
  void SetCaption(const String& Value);
  const String& Hint() const { return hint_; }
  void SetHint(const String& Value);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool Value);
  bool Checked() const { return checked_; }
  void SetChecked(bool Value);
  bool Visible() const { return visible_; }
  void SetVisible(bool Value);
  Integer ImageIndex() const { return imageIndex_; }
  void SetImageIndex(Integer Value);
  TShortCut ShortCut() const { return shortCut_; }
  void SetShortCut(TShortCut Value);
  Integer HelpContext() const { return helpContext_; }
  void SetHelpContext(Integer Value) { helpContext_ = Value; }
  // Disabled when no target and no OnExecute handler is there for it (default true).
  bool DisableIfNoHandler() const { return disableIfNoHandler_; }
  void SetDisableIfNoHandler(bool Value) { disableIfNoHandler_ = Value; }

  // Updates first; runs only while enabled and visible.
  bool Execute() override;
  bool Update() override;
  // What a shortcut of this action does: Execute.
  virtual bool HandleShortCut() { return Execute(); }

 private:
  String caption_;
  String hint_;
  bool enabled_ = true;
  bool checked_ = false;
  bool visible_ = true;
  Integer imageIndex_ = -1;
  TShortCut shortCut_ = scNone;
  Integer helpContext_ = 0;
  bool disableIfNoHandler_ = true;
};

class TAction : public TCustomAction {
  KUV_CLASS(TAction, TCustomAction)
 public:
  explicit TAction(TComponent* AOwner) : TCustomAction(AOwner) {}
};

using TActionEvent = std::function<void(TBasicAction* Action, bool& Handled)>;

class TCustomActionList : public TComponent {
  KUV_CLASS(TCustomActionList, TComponent)
 public:
  explicit TCustomActionList(TComponent* AOwner) : TComponent(AOwner) {}
  ~TCustomActionList() override;
  static void Publish(TPublisher<TCustomActionList>& p);

  int ActionCount() const { return static_cast<int>(actions_.size()); }
  TContainedAction* Actions(int Index) const { return actions_.at(static_cast<size_t>(Index)); }
  // The list's image list (menus and tool bars show the actions' images from it).
  TCustomImageList* Images() const { return images_; }
  void SetImages(TCustomImageList* Value);

  // OnExecute / OnUpdate of the list for Action; true when the handler handled it.
  virtual bool ExecuteAction(TBasicAction* Action);
  virtual bool UpdateAction(TBasicAction* Action);
  // Runs the enabled action whose shortcut is Key with Shift; true when one ran.
  bool IsShortCut(Word Key, TShiftState Shift);
  // Updates every action of the list.
  void UpdateActions();

  TActionEvent OnExecute;
  TActionEvent OnUpdate;

  void GetChildren(TGetChildProc Proc, TComponent* Root) override;

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void SetChildOrder(TComponent* Child, int Order) override;

 private:
  friend class TContainedAction;
  std::vector<TContainedAction*> actions_;
  TCustomImageList* images_ = nullptr;
};

class TActionList : public TCustomActionList {
  KUV_CLASS(TActionList, TCustomActionList)
 public:
  explicit TActionList(TComponent* AOwner) : TCustomActionList(AOwner) {}
};

// Updates the actions of the action lists that Root owns (a form at idle time).
void UpdateOwnedActions(TComponent* Root);
// A shortcut for the action lists that Root owns; true when an action ran.
bool IsOwnedActionShortCut(TComponent* Root, Word Key, TShiftState Shift);
