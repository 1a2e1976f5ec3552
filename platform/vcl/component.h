// TComponent: the ownership tree, names, component state, notifications and the hooks the
// form-file reader and writer call.
//
// A component is created with new and an owner; the owner destroys what it owns (last first)
// when it is destroyed. Deleting a component removes it from its owner. Components of
// different owners that refer to each other ask for FreeNotification so that each hears of the
// other's destruction through Notification(AComponent, opRemove); components of one owner hear
// of each other through the owner without asking.
//
// Destruction order: a derived destructor runs before ~TComponent, so by the time owned
// components and free-notification partners are told, the derived part of the component is
// gone and virtual calls on it reach TComponent's own versions. Derived destructors that need
// the csDestroying state while their members are alive call Destroying() first.
#pragma once

#include <functional>
#include <unordered_map>
#include <vector>

#include "vcl/persistent.h"

class TReader;
class TWriter;
class TComponent;

enum TOperation { opInsert, opRemove };

enum TComponentStateFlag {
  csLoading, csReading, csWriting, csDestroying, csDesigning, csAncestor, csUpdating, csFixups,
  csFreeNotification, csInline, csDesignInstance
};
using TComponentState = TSet<TComponentStateFlag>;

enum TComponentStyleFlag { csInheritable, csCheckPropAvail, csSubComponent, csTransient };
using TComponentStyle = TSet<TComponentStyleFlag>;

// Called once for each child that a component stores (see GetChildren).
using TGetChildProc = std::function<void(TComponent*)>;

class TComponent : public TPersistent {
  KUV_CLASS(TComponent, TPersistent)
 public:
  // The virtual constructor: every class reached through the class registry or a class
  // reference is constructed this way.
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  static void Publish(TPublisher<TComponent>& p);

  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  // Raises EListError "List index out of bounds (n)" outside 0..ComponentCount-1.
  TComponent* Components(int Index) const;
  // This component's index in its owner's list, or -1 without owner.
  int ComponentIndex() const;
  void SetComponentIndex(int Value);
  TComponentState ComponentState() const { return state_; }
  TComponentStyle ComponentStyle() const { return style_; }
  const String& Name() const { return name_; }
  // Raises EComponentError "'x' is not a valid component name" for a name that is not an
  // identifier, and "A component named X already exists" when the owner has one (case-blind).
  virtual void SetName(const String& NewName);
  Integer Tag() const { return tag_; }
  void SetTag(Integer Value) { tag_ = Value; }
  // Design-time position of a non-visual component (low word Left, high word Top).
  Integer DesignInfo() const { return designInfo_; }
  void SetDesignInfo(Integer Value) { designInfo_ = Value; }

  // The owned component of that name (compared without regard to case), or nil.
  TComponent* FindComponent(const String& AName) const;
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);
  void DestroyComponents();
  // Marks this component and everything it owns as being destroyed.
  void Destroying();

  // Asks to be told (Notification opRemove) when AComponent is destroyed, and tells
  // AComponent when this one is; needed only between components of different owners.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // Hands each child that this component stores in a form file to Proc (nothing in the base).
  virtual void GetChildren(TGetChildProc Proc, TComponent* Root);
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual bool HasParent() const { return false; }
  String GetNamePath() override;
  TPersistent* GetOwner() override { return owner_; }

  // Includes or excludes csDesigning here and, with SetChildren, in every owned component.
  void SetDesigning(bool Value, bool SetChildren = true);
  void SetAncestor(bool Value);
  void SetInline(bool Value);
  void SetSubComponent(bool Value);

  // Stores the design position of a non-visual component as Left and Top.
  void DefineProperties(TFiler* Filer) override;

 protected:
  // Told of components inserted into or removed from the owner, and of the destruction of
  // free-notification partners. The base forgets a destroyed partner and passes the news on
  // to every owned component.
  virtual void Notification(TComponent* AComponent, TOperation Operation);
  // Called by the reader once the whole root is loaded and references are fixed up.
  virtual void Loaded();
  // How the component reads and writes itself: Reader->ReadData(this) / Writer->WriteData(this).
  virtual void ReadState(TReader* Reader);
  virtual void WriteState(TWriter* Writer);
  virtual void SetParentComponent(TComponent* Value);
  virtual void SetChildOrder(TComponent* Child, int Order);
  // Owner and parent of the children read inside this component (nil owner: the root).
  virtual TComponent* GetChildOwner() { return nullptr; }
  virtual TComponent* GetChildParent() { return this; }
  virtual void ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName);
  virtual void ValidateContainer(TComponent* AComponent);
  virtual void ValidateInsert(TComponent* AComponent);
  void ChangeName(const String& NewName);
  void IncludeState(TComponentStateFlag f) { state_.Include(f); }
  void ExcludeState(TComponentStateFlag f) { state_.Exclude(f); }

 private:
  friend class TReader;
  friend class TWriter;

  void Insert(TComponent* AComponent);
  void Remove(TComponent* AComponent);
  void RemoveNotification(TComponent* AComponent);

  TComponent* owner_ = nullptr;
  String name_;
  Integer tag_ = 0;
  Integer designInfo_ = 0;
  TComponentState state_;
  TComponentStyle style_ = {csInheritable};
  std::vector<TComponent*> components_;
  // Owned components by upper-cased name, so that names stay cheap to check with many.
  std::unordered_map<String, TComponent*> byName_;
  std::vector<TComponent*> freeNotifies_;
};

using TComponentClass = TClass;
