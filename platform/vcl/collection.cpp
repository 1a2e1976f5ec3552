/*
 * Implements collections. A TCollectionItem joins a collection through InsertItem and leaves
 * through RemoveItem, and those two methods set the item's collection_ pointer together with the
 * collection's items_ vector. IDs come from nextID_, which only grows, so an ID is not reused
 * after deletes. Every change ends in Changed, which calls the virtual Update only while
 * updateCount_ is zero; BeginUpdate and EndUpdate nest, and the outermost EndUpdate sends one
 * Update(nullptr).
 */
#include "vcl/collection.h"

#include <algorithm>

#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

TCollectionItem::TCollectionItem(TCollection* Collection) { SetCollection(Collection); }

TCollectionItem::~TCollectionItem() {
  if (collection_) collection_->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* Value) {
  // collection_ is not assigned here: InsertItem and RemoveItem set and clear it, and nil only
  // removes the item.
  if (collection_ == Value) return;
  if (collection_) collection_->RemoveItem(this);
  if (Value) Value->InsertItem(this);
}

int TCollectionItem::Index() const {
  if (!collection_) return -1;
  const auto& items = collection_->items_;
  auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int Value) {
  // Does nothing outside a collection or when already at Value; MoveItem clamps Value into range.
  if (collection_ && Value != Index()) collection_->MoveItem(this, Value);
}

String TCollectionItem::DisplayName() { return ClassName(); }

// The base stores no name; it only reports the item as changed.
void TCollectionItem::SetDisplayName(const String&) { Changed(false); }

String TCollectionItem::GetNamePath() {
  if (!collection_) return ClassName();
  // The third item of a collection whose path is Form1.Grid1.Columns gives Form1.Grid1.Columns[2].
  return collection_->GetNamePath() + "[" + IntToStr(Index()) + "]";
}

TPersistent* TCollectionItem::GetOwner() { return collection_; }

void TCollectionItem::Changed(bool AllItems) {
  // Nothing is sent while the collection is inside BeginUpdate/EndUpdate; the outermost EndUpdate
  // sends Update(nullptr) instead.
  if (collection_ && collection_->updateCount_ == 0) collection_->Update(AllItems ? nullptr : this);
}

TCollection::TCollection(TClass ItemClass) : itemClass_(ItemClass) {
  if (!ItemClass || !ItemClass->InheritsFrom(TCollectionItem::StaticClass()))
    throw EInvalidOperation("Invalid collection item class");
}

TCollection::~TCollection() {
  // Raising the count keeps each item's removal from calling Update during destruction. Deleting
  // the last item lets its destructor erase it from items_, so the loop ends.
  updateCount_ = 1;
  while (!items_.empty()) delete items_.back();
}

TCollectionItem* TCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + IntToStr(Index) + ")");
  return items_[static_cast<size_t>(Index)];
}

TCollectionItem* TCollection::Add() {
  // The item class's CreateItem builds the item; an item constructed with this collection is
  // appended by its constructor through InsertItem, which gives it an ID.
  TCollectionItem* item = itemClass_->CreateItem(this);
  return item;
}

TCollectionItem* TCollection::Insert(int Index) {
  // Added at the end and then moved, so an Index past the end leaves it last.
  TCollectionItem* item = Add();
  item->SetIndex(Index);
  return item;
}

void TCollection::Delete(int Index) {
  // Items raises EListError before anything changes. Notify sees cnDeleting here, then the
  // destructor's RemoveItem sends cnExtracting.
  TCollectionItem* item = Items(Index);
  Notify(item, cnDeleting);
  delete item;
}

void TCollection::Clear() {
  if (items_.empty()) return;
  // The whole clear is one update; the count is restored even if a destructor throws.
  BeginUpdate();
  try {
    while (!items_.empty()) delete items_.back();
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TCollection::BeginUpdate() { ++updateCount_; }

void TCollection::EndUpdate() {
  // An EndUpdate at count zero is ignored.
  if (updateCount_ > 0 && --updateCount_ == 0) Changed();
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (TCollectionItem* item : items_)
    if (item->id_ == ID) return item;
  return nullptr;
}

void TCollection::Assign(TPersistent* Source) {
  if (auto* source = dynamic_cast<TCollection*>(Source)) {
    // Copying onto itself is skipped, since Clear would destroy the source's items. Clearing and
    // copying form one update.
    if (source == this) return;
    BeginUpdate();
    try {
      Clear();
      for (TCollectionItem* item : source->items_) Add()->Assign(item);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
    return;
  }
  TPersistent::Assign(Source);
}

String TCollection::GetNamePath() {
  TPersistent* owner = GetOwner();
  // Falls back to the class name when there is no owner or the owner's path is empty.
  if (!owner) return ClassName();
  String ownerPath = owner->GetNamePath();
  if (ownerPath.empty()) return ClassName();
  // The name of the owner's published property that holds this collection.
  for (const TPropInfo& p : owner->ClassType()->Properties())
    if (p.Kind == tkClass && p.GetObject && p.GetObject(owner) == this) return ownerPath + "." + p.Name;
  return ownerPath + "." + ClassName();
}

void TCollection::Update(TCollectionItem*) {}

void TCollection::Notify(TCollectionItem*, TCollectionNotification) {}

void TCollection::Changed() {
  if (updateCount_ == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item) {
  items_.push_back(Item);
  Item->collection_ = this;
  // IDs are handed out in insertion order and survive moves.
  Item->id_ = nextID_++;
  Notify(Item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item) {
  // Notify is called before the item leaves items_.
  Notify(Item, cnExtracting);
  auto it = std::find(items_.begin(), items_.end(), Item);
  if (it != items_.end()) items_.erase(it);
  Item->collection_ = nullptr;
  Changed();
}

void TCollection::MoveItem(TCollectionItem* Item, int NewIndex) {
  // An item that is not in this collection is ignored. NewIndex is clamped to 0..Count-1: with
  // four items, -3 moves to the front and 9 to the end.
  int current = Item->Index();
  if (current < 0) return;
  int last = Count() - 1;
  NewIndex = std::clamp(NewIndex, 0, last);
  items_.erase(items_.begin() + current);
  items_.insert(items_.begin() + NewIndex, Item);
  Changed();
}
