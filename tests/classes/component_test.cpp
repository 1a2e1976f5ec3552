/*
 * Tests component ownership, naming, notifications, design and destroying states, the class
 * registry and published properties. Two helper components write to a log vector the test owns.
 * One logs insert and remove notifications and forgets a partner that is removed. The other logs
 * its name when destroyed. Each log is a pointer set by the test, so the vector must outlive every
 * component that writes to it.
 */
#include "vcl/component.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcl/datamodule.h"

namespace {

// Records every notification it hears, as "insert:Name" / "remove:Name".
class TRecorder : public TComponent {
  KUV_CLASS(TRecorder, TComponent)
 public:
  explicit TRecorder(TComponent* AOwner) : TComponent(AOwner) {}
  std::vector<std::string>* log = nullptr;
  TComponent* partner = nullptr;
  using TComponent::Notification;

 protected:
  // The base notification runs first; the partner pointer is cleared on removal so it never refers
  // to a destroyed component.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (log) log->push_back((Operation == opInsert ? "insert:" : "remove:") + AComponent->Name());
    if (Operation == opRemove && AComponent == partner) partner = nullptr;
  }
};

// Appends its name to a shared log when destroyed.
class TDestroyLog : public TComponent {
  KUV_CLASS(TDestroyLog, TComponent)
 public:
  explicit TDestroyLog(TComponent* AOwner) : TComponent(AOwner) {}
  // Logs only when a log was attached.
  ~TDestroyLog() override {
    if (log) log->push_back(Name());
  }
  std::vector<std::string>* log = nullptr;
};

// Owned components are listed in insertion order, but deleting the owner destroys them from last
// to first.
TEST(ComponentOwnership, OwnedComponentsAreListedInOrderAndDestroyedLastFirst) {
  std::vector<std::string> destroyed;
  auto* root = new TDataModule(nullptr);
  for (const char* name : {"A", "B", "C"}) {
    auto* c = new TDestroyLog(root);
    c->SetName(name);
    c->log = &destroyed;
  }
  ASSERT_EQ(root->ComponentCount(), 3);
  EXPECT_EQ(root->Components(1)->Name(), "B");
  EXPECT_EQ(root->Components(2)->ComponentIndex(), 2);
  EXPECT_EQ(root->Components(0)->Owner(), root);
  delete root;
  EXPECT_EQ(destroyed, (std::vector<std::string>{"C", "B", "A"}));
}

TEST(ComponentOwnership, DeletingAComponentRemovesItFromItsOwner) {
  TDataModule root(nullptr);
  auto* a = new TComponent(&root);
  a->SetName("A");
  auto* b = new TComponent(&root);
  // Deleting an owned component takes it out of the owner's list and out of name lookup.
  delete a;
  ASSERT_EQ(root.ComponentCount(), 1);
  EXPECT_EQ(root.Components(0), b);
  EXPECT_EQ(root.FindComponent("A"), nullptr);
  EXPECT_THROW(root.Components(1), EListError);
}

// Lookup ignores case, finds nothing for an empty name and follows renames.
TEST(ComponentNames, FindComponentIgnoresCase) {
  TDataModule root(nullptr);
  auto* c = new TComponent(&root);
  c->SetName("Button1");
  EXPECT_EQ(root.FindComponent("BUTTON1"), c);
  EXPECT_EQ(root.FindComponent(""), nullptr);
  c->SetName("Other");
  EXPECT_EQ(root.FindComponent("button1"), nullptr);
  EXPECT_EQ(root.FindComponent("other"), c);
}

// Each bad name must raise EComponentError with its exact message and keep the old name; the
// duplicate check ignores case, so FIRST clashes with First.
TEST(ComponentNames, InvalidAndDuplicateNamesRaiseComponentErrors) {
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"1abc", "'1abc' is not a valid component name"},
      {"a b", "'a b' is not a valid component name"},
      {"FIRST", "A component named FIRST already exists"},
  };
  TDataModule root(nullptr);
  auto* first = new TComponent(&root);
  first->SetName("First");
  auto* second = new TComponent(&root);
  second->SetName("Second");
  for (const Case& c : cases) {
    try {
      second->SetName(c.name);
      ADD_FAILURE() << "no error for " << c.name;
    } catch (const EComponentError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
    EXPECT_EQ(second->Name(), "Second");
  }
  // Renaming to the same name in another case is not a clash with itself.
  second->SetName("SECOND");
  EXPECT_EQ(second->Name(), "SECOND");
  // Unowned components may share names; an empty name is always allowed.
  TComponent loose(nullptr);
  // loose has no owner, so the name First does not clash with root's component.
  loose.SetName("First");
  second->SetName("");
  auto* third = new TComponent(&root);
  // A new component starts unnamed, and two unnamed components may share an owner.
  EXPECT_EQ(third->Name(), "");
}

// Rec hears of c's insertion and of its removal on delete; Rec's own insertion happened before log
// was attached, so it is not recorded.
TEST(ComponentNotification, OwnerTellsEveryOwnedComponentOfInsertAndRemove) {
  std::vector<std::string> log;
  TDataModule root(nullptr);
  auto* rec = new TRecorder(&root);
  rec->SetName("Rec");
  rec->log = &log;
  auto* c = new TComponent(&root);
  c->SetName("Late");  // named after insertion: the insert is logged with an empty name
  delete c;
  EXPECT_EQ(log, (std::vector<std::string>{"insert:", "remove:Late"}));
}

TEST(ComponentNotification, FreeNotificationCrossesOwnersBothWays) {
  auto* formA = new TDataModule(nullptr);
  auto* formB = new TDataModule(nullptr);
  auto* watcher = new TRecorder(formA);
  watcher->SetName("Watcher");
  auto* target = new TRecorder(formB);
  target->SetName("Target");
  watcher->partner = target;
  target->partner = watcher;
  // Asks target to notify watcher of its removal although the two have different owners; this sets
  // csFreeNotification on watcher.
  watcher->FreeNotification(target);
  EXPECT_TRUE(watcher->ComponentState().Contains(csFreeNotification));
  delete target;
  EXPECT_EQ(watcher->partner, nullptr);
  // The partnership is gone: destroying the watcher now touches nothing freed.
  delete formA;
  delete formB;
}

TEST(ComponentNotification, RemoveFreeNotificationStopsTheNews) {
  std::vector<std::string> log;  // outlives the modules, whose destruction is logged too
  TDataModule formA(nullptr), formB(nullptr);
  auto* watcher = new TRecorder(&formA);
  auto* target = new TComponent(&formB);
  watcher->log = &log;
  watcher->FreeNotification(target);
  // With the link removed before the delete, watcher hears nothing and the log stays empty.
  watcher->RemoveFreeNotification(target);
  delete target;
  EXPECT_TRUE(log.empty());
}

TEST(ComponentState, DesigningSpreadsToOwnedAndNewComponents) {
  TDataModule root(nullptr);
  auto* a = new TComponent(&root);
  // Designing set on the owner reaches existing owned components and those created afterwards.
  root.SetDesigning(true);
  EXPECT_TRUE(a->ComponentState().Contains(csDesigning));
  auto* b = new TComponent(&root);
  EXPECT_TRUE(b->ComponentState().Contains(csDesigning));
  // With false as the second argument only the root changes, so a still carries csDesigning.
  root.SetDesigning(false, false);
  EXPECT_FALSE(root.ComponentState().Contains(csDesigning));
  EXPECT_TRUE(a->ComponentState().Contains(csDesigning));
}

TEST(ComponentState, DestroyingMarksOwnedComponents) {
  TDataModule root(nullptr);
  auto* a = new TComponent(&root);
  // Marks the owner and its owned components with csDestroying without freeing them.
  root.Destroying();
  EXPECT_TRUE(root.ComponentState().Contains(csDestroying));
  EXPECT_TRUE(a->ComponentState().Contains(csDestroying));
}

TEST(ComponentClasses, VirtualConstructorBuildsTheMostDerivedClass) {
  TDataModule root(nullptr);
  TComponentClass cls = TRecorder::StaticClass();
  // Creating through the class reference builds a TRecorder with the given owner, not a plain
  // TComponent.
  TComponent* c = cls->CreateComponent(&root);
  EXPECT_EQ(c->ClassType(), TRecorder::StaticClass());
  EXPECT_EQ(c->ClassName(), "TRecorder");
  EXPECT_TRUE(c->InheritsFrom(TComponent::StaticClass()));
  EXPECT_FALSE(c->InheritsFrom(TDataModule::StaticClass()));
  EXPECT_EQ(c->Owner(), &root);
  EXPECT_NE(dynamic_cast<TRecorder*>(c), nullptr);
}

TEST(ComponentClasses, RegistryFindsByNameWithoutRegardToCase) {
  // Lookups by name ignore case; once TRecorder is unregistered, GetClass returns null and
  // FindClass raises EClassNotFound with the class name.
  RegisterClass(TRecorder::StaticClass());
  EXPECT_EQ(GetClass("trecorder"), TRecorder::StaticClass());
  // Registering a class registers its ancestors.
  EXPECT_EQ(FindClass("TComponent"), TComponent::StaticClass());
  EXPECT_EQ(GetClass("TPersistent"), TPersistent::StaticClass());
  UnRegisterClass(TRecorder::StaticClass());
  EXPECT_EQ(GetClass("TRecorder"), nullptr);
  try {
    FindClass("TRecorder");
    FAIL();
  } catch (const EClassNotFound& e) {
    EXPECT_EQ(e.Message(), "Class TRecorder not found");
  }
}

TEST(ComponentProperties, NameAndTagArePublishedWithTheirRules) {
  // TComponent publishes exactly Name and Tag, in that order; Name is not stored for c, and Tag
  // defaults to 0.
  const auto& props = TComponent::StaticClass()->Properties();
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0].Name, "Name");
  TComponent c(nullptr);
  EXPECT_FALSE(props[0].IsStored(&c));
  EXPECT_EQ(props[1].Name, "Tag");
  EXPECT_EQ(props[1].Default, 0);
  // The property is found by name without regard to case.
  SetOrdProp(&c, "tag", 42);
  EXPECT_EQ(c.Tag(), 42);
  // A descendant inherits the table.
  EXPECT_NE(TRecorder::StaticClass()->FindProperty("Tag"), nullptr);
}

}  // namespace
