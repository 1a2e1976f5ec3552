/*
 * Keeps an ownership tree in which each owner holds its components in a list (components_) and in
 * a map from upper-cased name to component (byName_). Insert and Remove keep the list, the map and
 * each child's owner_ in step. Renaming runs SetName, then ValidateRename on the owner, then
 * ChangeName, which re-keys the owner's map. Destruction marks the whole subtree csDestroying,
 * tells free-notification partners, deletes owned components last first, and finally leaves the
 * owner. Notification news always walks down through every owned component.
 */
#include "vcl/component.h"

#include <algorithm>

#include "rtl/exceptions.h"
#include "rtl/sysutils.h"
#include "vcl/filer.h"

// The new component joins its owner through InsertComponent, so validation and the opInsert
// notification run during construction, while virtual calls on this component still reach
// TComponent's versions.
TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Marked first, so code that runs during the teardown below can test csDestroying on this
  // component and on everything it owns.
  Destroying();
  // Each partner forgets this component before it hears of the destruction, so that a
  // partner that removes itself in its Notification cannot disturb the walk.
  while (!freeNotifies_.empty()) {
    TComponent* partner = freeNotifies_.back();
    freeNotifies_.pop_back();
    partner->RemoveNotification(this);
    partner->Notification(this, opRemove);
  }
  // Owned components go before this component leaves its own owner, so they are removed while the
  // tree above them is still intact.
  DestroyComponents();
  // RemoveComponent rather than Remove, so the owner and its other components hear opRemove; it is
  // skipped when DestroyComponents already detached this component.
  if (owner_) owner_->RemoveComponent(this);
}

void TComponent::Publish(TPublisher<TComponent>& p) {
  p.StrProp("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
  p.IntProp("Tag", &TComponent::Tag, &TComponent::SetTag).Default(0);
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  return components_[static_cast<size_t>(Index)];
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  const auto& list = owner_->components_;
  auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// Out-of-range values are clamped rather than rejected: with three components, 7 becomes 2 and -4
// becomes 0. After the erase the list is one shorter, so inserting at Value leaves the component
// at index Value in the final list.
void TComponent::SetComponentIndex(int Value) {
  if (!owner_) return;
  auto& list = owner_->components_;
  int current = ComponentIndex();
  if (current < 0) return;
  int count = static_cast<int>(list.size());
  if (Value < 0) Value = 0;
  if (Value >= count) Value = count - 1;
  if (Value == current) return;
  list.erase(list.begin() + current);
  list.insert(list.begin() + Value, this);
}

void TComponent::SetName(const String& NewName) {
  // The comparison is case-sensitive, so "Button1" to "BUTTON1" still goes through validation and
  // re-keying.
  if (name_ == NewName) return;
  if (!NewName.empty() && !IsValidIdent(NewName))
    throw EComponentError("'" + NewName + "' is not a valid component name");
  // The owner judges clashes among its components; an unowned component asks itself with a null
  // component, which the base accepts.
  if (owner_)
    owner_->ValidateRename(this, name_, NewName);
  else
    ValidateRename(nullptr, name_, NewName);
  ChangeName(NewName);
}

// An entry is erased only if it maps to this component, because emplace never overwrites, so a key
// may already belong to another component.
void TComponent::ChangeName(const String& NewName) {
  if (owner_) {
    if (!name_.empty()) {
      auto it = owner_->byName_.find(UpperCase(name_));
      if (it != owner_->byName_.end() && it->second == this) owner_->byName_.erase(it);
    }
    if (!NewName.empty()) owner_->byName_.emplace(UpperCase(NewName), this);
  }
  name_ = NewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const String& CurName, const String& NewName) {
  // A change of case alone never clashes, because SameText ignores case. On removal NewName is
  // empty and FindComponent returns null, so removing never raises here.
  if (AComponent && !SameText(CurName, NewName) && AComponent->owner_ == this && FindComponent(NewName))
    throw EComponentError("A component named " + NewName + " already exists");
}

void TComponent::ValidateContainer(TComponent* AComponent) { AComponent->ValidateInsert(this); }

void TComponent::ValidateInsert(TComponent*) {}

TComponent* TComponent::FindComponent(const String& AName) const {
  // Empty names are never entered in the map, so they never match.
  if (AName.empty()) return nullptr;
  auto it = byName_.find(UpperCase(AName));
  return it == byName_.end() ? nullptr : it->second;
}

// Both checks run before Insert, so a throw leaves the lists unchanged. The notification comes
// last, so the new component is already in the list and hears of its own insertion.
void TComponent::InsertComponent(TComponent* AComponent) {
  AComponent->ValidateContainer(this);
  ValidateRename(AComponent, String(), AComponent->name_);
  Insert(AComponent);
  if (state_.Contains(csDesigning)) AComponent->SetDesigning(true);
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  ValidateRename(AComponent, AComponent->name_, String());
  // The notification runs before Remove, so the leaving component is still listed and still
  // reachable by the walk.
  Notification(AComponent, opRemove);
  Remove(AComponent);
}

// No duplicate check: callers reach this only after validation.
void TComponent::Insert(TComponent* AComponent) {
  components_.push_back(AComponent);
  if (!AComponent->name_.empty()) byName_.emplace(UpperCase(AComponent->name_), AComponent);
  AComponent->owner_ = this;
}

void TComponent::Remove(TComponent* AComponent) {
  // The search runs from the back because DestroyComponents removes the last entry, which is then
  // found at once; std::next(it).base() is the forward iterator to that same element.
  auto it = std::find(components_.rbegin(), components_.rend(), AComponent);
  if (it != components_.rend()) components_.erase(std::next(it).base());
  if (!AComponent->name_.empty()) {
    auto n = byName_.find(UpperCase(AComponent->name_));
    if (n != byName_.end() && n->second == AComponent) byName_.erase(n);
  }
  // A cleared owner_ keeps the destructor from removing the component a second time.
  AComponent->owner_ = nullptr;
}

void TComponent::DestroyComponents() {
  while (!components_.empty()) {
    // Remove clears the instance's owner_ before delete, so its destructor does not try to leave
    // this list again.
    TComponent* instance = components_.back();
    // Partners of a component that asked for notifications hear of it through the owner too.
    if (instance->state_.Contains(csFreeNotification))
      RemoveComponent(instance);
    else
      Remove(instance);
    delete instance;
  }
}

void TComponent::Destroying() {
  // The guard makes repeated calls, from a derived destructor and then from ~TComponent, cheap and
  // harmless.
  if (state_.Contains(csDestroying)) return;
  state_.Include(csDestroying);
  for (TComponent* c : components_) c->Destroying();
}

// The link is mutual. A.FreeNotification(B) adds B to A's list and calls B.FreeNotification(A),
// which adds A and calls back. A then finds B already listed and stops. Between two components of
// the same non-null owner, no link is stored; only the flag is set.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this) return;
  if (!owner_ || AComponent->owner_ != owner_) {
    if (std::find(freeNotifies_.begin(), freeNotifies_.end(), AComponent) == freeNotifies_.end()) {
      freeNotifies_.push_back(AComponent);
      AComponent->FreeNotification(this);
    }
  }
  state_.Include(csFreeNotification);
}

// Both directions are dropped; csFreeNotification stays set.
void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  RemoveNotification(AComponent);
  AComponent->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* AComponent) {
  auto it = std::find(freeNotifies_.begin(), freeNotifies_.end(), AComponent);
  if (it != freeNotifies_.end()) freeNotifies_.erase(it);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  // A destroyed partner is forgotten in both directions before anything else, so nothing later in
  // the walk can reach it through the lists.
  if (Operation == opRemove && AComponent) RemoveFreeNotification(AComponent);
  // A component may remove others while it is told, so the index is re-checked each turn.
  size_t i = components_.size();
  while (i > 0) {
    --i;
    components_[i]->Notification(AComponent, Operation);
    if (i > components_.size()) i = components_.size();
  }
}

void TComponent::GetChildren(TGetChildProc, TComponent*) {}

String TComponent::GetNamePath() { return name_; }

void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value)
    state_.Include(csDesigning);
  else
    state_.Exclude(csDesigning);
  if (SetChildren)
    for (TComponent* c : components_) c->SetDesigning(Value, true);
}

void TComponent::SetAncestor(bool Value) {
  if (Value)
    state_.Include(csAncestor);
  else
    state_.Exclude(csAncestor);
  // Unlike SetInline and SetSubComponent, the ancestor flag always spreads to every owned
  // component.
  for (TComponent* c : components_) c->SetAncestor(Value);
}

void TComponent::SetInline(bool Value) {
  if (Value)
    state_.Include(csInline);
  else
    state_.Exclude(csInline);
}

void TComponent::SetSubComponent(bool Value) {
  if (Value)
    style_.Include(csSubComponent);
  else
    style_.Exclude(csSubComponent);
}

// The reader calls this after loading, so csLoading-dependent work (such as window creation in
// SetVisible) can run afterwards.
void TComponent::Loaded() { state_.Exclude(csLoading); }

void TComponent::SetParentComponent(TComponent*) {}

void TComponent::SetChildOrder(TComponent*, int) {}

void TComponent::ReadState(TReader* Reader) { Reader->ReadData(this); }

void TComponent::WriteState(TWriter* Writer) { Writer->WriteData(this); }

// designInfo_ packs two signed 16-bit values. For 0x00640032, Left is 0x32 = 50 and Top is 0x64 =
// 100. A value is written only when it differs from the ancestor's, and without an ancestor only
// when it is non-zero.
void TComponent::DefineProperties(TFiler* Filer) {
  // Non-visual components keep their place on the designer's surface as Left and Top.
  auto* ancestor = dynamic_cast<TComponent*>(Filer->Ancestor());
  Integer ancestorInfo = ancestor ? ancestor->designInfo_ : 0;
  int16_t left = static_cast<int16_t>(designInfo_ & 0xFFFF);
  int16_t top = static_cast<int16_t>((designInfo_ >> 16) & 0xFFFF);
  int16_t ancestorLeft = static_cast<int16_t>(ancestorInfo & 0xFFFF);
  int16_t ancestorTop = static_cast<int16_t>((ancestorInfo >> 16) & 0xFFFF);
  Filer->DefineProperty(
      "Left",
      [this](TReader* r) {
        int32_t v = r->ReadInteger();
        // Reading Left replaces only the low word and keeps Top; a value of -1 stores 0xFFFF,
        // which reads back as int16 -1.
        designInfo_ = static_cast<Integer>((static_cast<uint32_t>(designInfo_) & 0xFFFF0000u) | (static_cast<uint32_t>(v) & 0xFFFFu));
      },
      [left](TWriter* w) { w->WriteInteger(static_cast<int32_t>(left)); }, left != ancestorLeft);
  Filer->DefineProperty(
      "Top",
      [this](TReader* r) {
        int32_t v = r->ReadInteger();
        // Reading Top shifts the value into the high word and keeps Left's low word.
        designInfo_ = static_cast<Integer>((static_cast<uint32_t>(designInfo_) & 0xFFFFu) | (static_cast<uint32_t>(v) << 16));
      },
      [top](TWriter* w) { w->WriteInteger(static_cast<int32_t>(top)); }, top != ancestorTop);
}
