// TCollection and TCollectionItem: an ordered list of items of one class, owned by the
// collection and stored in a form file as one property (vaCollection).
#pragma once

#include <vector>

#include "vcl/persistent.h"

class TCollection;

enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };

// One item of a collection. Creating it with a collection appends it there; destroying it
// removes it.
class TCollectionItem : public TPersistent {
  KUV_CLASS(TCollectionItem, TPersistent)
 public:
  explicit TCollectionItem(TCollection* Collection);
  ~TCollectionItem() override;

  TCollection* Collection() const { return collection_; }
  // Moves the item to another collection (nil: none).
  virtual void SetCollection(TCollection* Value);
  // The item's position in its collection, -1 without one.
  int Index() const;
  virtual void SetIndex(int Value);
  // A number unique within the collection for the collection's lifetime.
  int ID() const { return id_; }
  // What editors show; the class name in the base.
  virtual String DisplayName();
  virtual void SetDisplayName(const String& Value);
  String GetNamePath() override;
  TPersistent* GetOwner() override;

 protected:
  // Tells the collection that this item (or, with AllItems, every item) changed.
  void Changed(bool AllItems);

 private:
  friend class TCollection;
  TCollection* collection_ = nullptr;
  int id_ = 0;
};

class TCollection : public TPersistent {
  KUV_CLASS(TCollection, TPersistent)
 public:
  // ItemClass must derive from TCollectionItem and have the (TCollection*) constructor.
  explicit TCollection(TClass ItemClass);
  ~TCollection() override;

  TClass ItemClass() const { return itemClass_; }
  int Count() const { return static_cast<int>(items_.size()); }
  // Raises EListError "List index out of bounds (n)".
  TCollectionItem* Items(int Index) const;
  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Delete(int Index);
  void Clear();
  // Update is called once, for all items, when the outermost EndUpdate comes.
  virtual void BeginUpdate();
  virtual void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  TCollectionItem* FindItemID(int ID) const;

  // From another collection: its items are copied one by one (same item class required of
  // the items' Assign); the old items are destroyed.
  void Assign(TPersistent* Source) override;
  String GetNamePath() override;

 protected:
  // An item (nil: every item) changed.
  virtual void Update(TCollectionItem* Item);
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action);
  void Changed();

 private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item);
  void RemoveItem(TCollectionItem* Item);
  void MoveItem(TCollectionItem* Item, int NewIndex);

  TClass itemClass_;
  std::vector<TCollectionItem*> items_;
  int updateCount_ = 0;
  int nextID_ = 0;
};

// A collection that names an owner, for name paths ("DBGrid1.Columns").
class TOwnedCollection : public TCollection {
  KUV_CLASS(TOwnedCollection, TCollection)
 public:
  TOwnedCollection(TPersistent* AOwner, TClass ItemClass) : TCollection(ItemClass), owner_(AOwner) {}
  TPersistent* GetOwner() override { return owner_; }

 private:
  TPersistent* owner_;
};
