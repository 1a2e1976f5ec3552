// TList: the runtime's ordered list of untyped pointers.
#pragma once

#include <functional>
#include <vector>

#include "rtl/object.h"
#include "rtl/types.h"

// Compares two items for Sort: negative, zero or positive.
using TListSortCompare = std::function<int(void* item1, void* item2)>;

// A list of pointers that it does not own. Index errors raise EListError
// "List index out of bounds (%d)".
class TList : public TObject {
 public:
  TList() = default;
  ~TList() override = default;

  int Add(void* item);
  void Insert(int index, void* item);
  void Delete(int index);
  // Removes the first occurrence of item; returns its former index or -1.
  int Remove(void* item);
  // Removes item without any notification and returns it (nullptr when absent).
  void* Extract(void* item);
  void Clear();
  int IndexOf(void* item) const;
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  // Removes the nil items.
  void Pack();
  void Sort(const TListSortCompare& compare);
  void* First() const { return Get(0); }
  void* Last() const { return Get(Count() - 1); }

  int Count() const { return static_cast<int>(items_.size()); }
  // Growing the count appends nil items; shrinking drops the last ones.
  void SetCount(int newCount);
  int Capacity() const { return static_cast<int>(items_.capacity()); }
  void SetCapacity(int newCapacity);
  void* Get(int index) const;
  void Put(int index, void* item);
  void* operator[](int index) const { return Get(index); }
  void* Items(int index) const { return Get(index); }
  // The items themselves, in order.
  const std::vector<void*>& List() const { return items_; }

 private:
  void CheckIndex(int index) const;
  std::vector<void*> items_;
};

// Raises EListError with the runtime's message for a bad index ("List index out of bounds (5)").
[[noreturn]] void ListIndexError(int index);
