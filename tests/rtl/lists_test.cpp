/*
 * Tests for TList, a list of untyped pointers. They check that Add, Insert, Move, Exchange,
 * Remove, Delete and Extract keep order and return the expected indices. They also check that
 * SetCount pads with null and Pack drops nulls, that Sort orders by a comparison callback, and
 * that bad indices raise EListError with the index in its message.
 */
#include "rtl/lists.h"

#include <gtest/gtest.h>

#include "rtl/exceptions.h"

namespace {
// Only the addresses of these are used, as distinct non-null pointers to store.
int a, b, c;
}

TEST(TList, KeepsOrderThroughInsertDeleteAndMove) {
  TList list;
  EXPECT_EQ(list.Add(&a), 0);
  EXPECT_EQ(list.Add(&c), 1);
  list.Insert(1, &b);
  EXPECT_EQ(list.List(), (std::vector<void*>{&a, &b, &c}));
  // Move(0, 2) takes a out of slot 0 and reinserts it at slot 2, so b and c shift down one place.
  list.Move(0, 2);
  EXPECT_EQ(list.List(), (std::vector<void*>{&b, &c, &a}));
  list.Exchange(0, 1);
  EXPECT_EQ(list.List(), (std::vector<void*>{&c, &b, &a}));
  EXPECT_EQ(list.Remove(&b), 1);
  // Removing a pointer that is no longer present answers -1 rather than raising.
  EXPECT_EQ(list.Remove(&b), -1);
  EXPECT_EQ(list.IndexOf(&a), 1);
  EXPECT_EQ(list.First(), &c);
  EXPECT_EQ(list.Last(), &a);
  list.Delete(0);
  EXPECT_EQ(list.List(), (std::vector<void*>{&a}));
}

TEST(TList, CountGrowsWithNilAndPackDropsThem) {
  TList list;
  list.Add(&a);
  // Growing the count from 1 to 3 fills slots 1 and 2 with null; Put then fills slot 1, so Pack
  // drops only slot 2.
  list.SetCount(3);
  EXPECT_EQ(list[2], nullptr);
  list.Put(1, &b);
  list.Pack();
  EXPECT_EQ(list.List(), (std::vector<void*>{&a, &b}));
  EXPECT_EQ(list.Extract(&a), &a);
  EXPECT_EQ(list.Extract(&a), nullptr);
  EXPECT_EQ(list.Count(), 1);
}

TEST(TList, SortUsesTheCompareFunction) {
  int values[] = {5, 1, 4};
  TList list;
  for (int& v : values) list.Add(&v);
  // The comparator's sign orders the items, so 5, 1, 4 become 1, 4, 5, which are values[1],
  // values[2], values[0].
  list.Sort([](void* x, void* y) { return *static_cast<int*>(x) - *static_cast<int*>(y); });
  EXPECT_EQ(list[0], &values[1]);
  EXPECT_EQ(list[1], &values[2]);
  EXPECT_EQ(list[2], &values[0]);
}

TEST(TList, BadIndexRaisesListErrorWithTheIndex) {
  TList list;
  list.Add(&a);
  // Exchange reports the argument that is out of range, here the second one.
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"Get", [&] { list.Get(1); }, "List index out of bounds (1)"},
      {"Put", [&] { list.Put(-1, &a); }, "List index out of bounds (-1)"},
      {"Delete", [&] { list.Delete(5); }, "List index out of bounds (5)"},
      {"Insert past end", [&] { list.Insert(2, &a); }, "List index out of bounds (2)"},
      {"Exchange", [&] { list.Exchange(0, 3); }, "List index out of bounds (3)"},
  };
  for (const Case& k : cases) {
    try {
      k.call();
      ADD_FAILURE() << k.name << " did not raise";
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), k.message) << k.name;
    }
  }
  // None of the failed calls changed the list.
  EXPECT_EQ(list.Count(), 1);
}
