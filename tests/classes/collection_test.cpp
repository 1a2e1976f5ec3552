/*
 * Tests the item collection through a small item class and an owned collection held as the
 * published Columns property of a component. The item class copies its Text on Assign, and the
 * owned collection counts its Update calls. The tests cover item order, IDs and removal, nested
 * update batching, Assign and name paths, and refusal of a class that is not an item.
 */
#include "vcl/collection.h"

#include <gtest/gtest.h>

#include "vcl/component.h"

namespace {

class TNamedItem : public TCollectionItem {
  KUV_CLASS(TNamedItem, TCollectionItem)
 public:
  explicit TNamedItem(TCollection* c) : TCollectionItem(c) {}
  // Copies only Text from another TNamedItem and leaves any other source to the base class.
  void Assign(TPersistent* Source) override {
    if (auto* s = dynamic_cast<TNamedItem*>(Source)) {
      Text = s->Text;
      return;
    }
    TCollectionItem::Assign(Source);
  }
  String Text;
};

class TCountingCollection : public TOwnedCollection {
  KUV_CLASS(TCountingCollection, TOwnedCollection)
 public:
  TCountingCollection(TPersistent* owner) : TOwnedCollection(owner, TNamedItem::StaticClass()) {}
  int updates = 0;

 protected:
  // Counts every Update call, so tests can see how many change notices the collection sent.
  void Update(TCollectionItem*) override { ++updates; }
};

class THolder : public TComponent {
  KUV_CLASS(THolder, TComponent)
 public:
  explicit THolder(TComponent* owner) : TComponent(owner), Columns(this) {}
  // Publishing Columns gives the collection a property name, which the name path uses.
  static void Publish(TPublisher<THolder>& p) { p.ObjectProp("Columns", &THolder::GetColumns, nullptr); }
  TCollection* GetColumns() { return &Columns; }
  TCountingCollection Columns;
};

// IDs follow creation order (a=0, b=1, c=2) while Insert(0) puts c first by index, so IDs and
// indexes differ.
TEST(Collection, ItemsAreOwnedOrderedAndRemovedWhenDestroyed) {
  THolder h(nullptr);
  auto* a = static_cast<TNamedItem*>(h.Columns.Add());
  auto* b = static_cast<TNamedItem*>(h.Columns.Add());
  auto* c = static_cast<TNamedItem*>(h.Columns.Insert(0));
  EXPECT_EQ(h.Columns.Count(), 3);
  EXPECT_EQ(c->Index(), 0);
  EXPECT_EQ(a->Index(), 1);
  EXPECT_EQ(b->ID(), 1);
  EXPECT_EQ(h.Columns.FindItemID(2), c);
  b->SetIndex(0);
  EXPECT_EQ(h.Columns.Items(0), b);
  // Deleting an item directly takes it out of its collection.
  delete a;
  EXPECT_EQ(h.Columns.Count(), 2);
  // After SetIndex and deleting a, the order is b, c; deleting index 0 removes b and leaves c
  // first.
  h.Columns.Delete(0);
  EXPECT_EQ(h.Columns.Items(0), c);
  EXPECT_THROW(h.Columns.Items(5), EListError);
}

TEST(Collection, BeginUpdateGathersChangesIntoOne) {
  THolder h(nullptr);
  h.Columns.updates = 0;
  // Three adds inside nested update brackets give no Update until the outermost EndUpdate, which
  // sends exactly one.
  h.Columns.BeginUpdate();
  h.Columns.Add();
  h.Columns.Add();
  h.Columns.BeginUpdate();
  h.Columns.Add();
  h.Columns.EndUpdate();
  EXPECT_EQ(h.Columns.updates, 0);
  h.Columns.EndUpdate();
  EXPECT_EQ(h.Columns.updates, 1);
}

TEST(Collection, AssignCopiesItemsAndNamePathsNameTheProperty) {
  TComponent form(nullptr);
  form.SetName("Form1");
  auto* h = new THolder(&form);
  h->SetName("Grid1");
  static_cast<TNamedItem*>(h->Columns.Add())->Text = "x";
  static_cast<TNamedItem*>(h->Columns.Add())->Text = "y";
  // The name path joins the owning component's name with the published property name, and items
  // add their index in brackets.
  EXPECT_EQ(h->Columns.GetNamePath(), "Grid1.Columns");
  EXPECT_EQ(h->Columns.Items(1)->GetNamePath(), "Grid1.Columns[1]");
  THolder other(nullptr);
  other.Columns.Add();
  // Assign replaces other's existing item with copies of h's two items, with Text carried over by
  // TNamedItem::Assign.
  other.Columns.Assign(&h->Columns);
  ASSERT_EQ(other.Columns.Count(), 2);
  EXPECT_EQ(static_cast<TNamedItem*>(other.Columns.Items(1))->Text, "y");
  // Assigning from a component that is not a collection raises EConvertError.
  EXPECT_THROW(other.Columns.Assign(h), EConvertError);
}

TEST(Collection, RefusesAnItemClassThatIsNoItem) {
  // TComponent does not derive from TCollectionItem, so the constructor refuses it.
  EXPECT_THROW(TCollection(TComponent::StaticClass()), EInvalidOperation);
}

}  // namespace
