/*
 * TList stores untyped pointers it does not own in a std::vector and checks each index against the
 * current count before use, raising EListError through ListIndexError.
 */
#include "rtl/lists.h"

#include <algorithm>

#include "rtl/exceptions.h"

void ListIndexError(int index) {
  throw EListError("List index out of bounds (" + std::to_string(index) + ")");
}

void TList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
}

int TList::Add(void* item) {
  items_.push_back(item);
  return Count() - 1;
}

void TList::Insert(int index, void* item) {
  // Index may equal Count, which appends.
  if (index < 0 || index > Count()) ListIndexError(index);
  items_.insert(items_.begin() + index, item);
}

void TList::Delete(int index) {
  CheckIndex(index);
  items_.erase(items_.begin() + index);
}

int TList::Remove(void* item) {
  int index = IndexOf(item);
  // IndexOf finds only the first occurrence, so later copies of the same pointer stay in the list.
  if (index >= 0) Delete(index);
  return index;
}

void* TList::Extract(void* item) {
  int index = IndexOf(item);
  if (index < 0) return nullptr;
  items_.erase(items_.begin() + index);
  return item;
}

void TList::Clear() {
  items_.clear();
  // Gives the vector's storage back as well as dropping the items.
  items_.shrink_to_fit();
}

int TList::IndexOf(void* item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

void TList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  std::swap(items_[index1], items_[index2]);
}

// newIndex is checked against the count before removal and is the item's index afterwards: Move(0,
// 2) on [a, b, c] gives [b, c, a].
void TList::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  CheckIndex(curIndex);
  CheckIndex(newIndex);
  void* item = items_[curIndex];
  items_.erase(items_.begin() + curIndex);
  items_.insert(items_.begin() + newIndex, item);
}

// The remaining items keep their order.
void TList::Pack() { items_.erase(std::remove(items_.begin(), items_.end(), nullptr), items_.end()); }

void TList::Sort(const TListSortCompare& compare) {
  // A stable sort, so items that compare equal keep their relative order; the comparer's sign
  // becomes a less-than test.
  std::stable_sort(items_.begin(), items_.end(),
                   [&](void* a, void* b) { return compare(a, b) < 0; });
}

void TList::SetCount(int newCount) {
  if (newCount < 0) throw EListError("List count out of bounds (" + std::to_string(newCount) + ")");
  items_.resize(static_cast<size_t>(newCount), nullptr);
}

void TList::SetCapacity(int newCapacity) {
  // A capacity below the count is refused; reserve never shrinks storage.
  if (newCapacity < Count())
    throw EListError("List capacity out of bounds (" + std::to_string(newCapacity) + ")");
  items_.reserve(static_cast<size_t>(newCapacity));
}

void* TList::Get(int index) const {
  CheckIndex(index);
  return items_[index];
}

void TList::Put(int index, void* item) {
  CheckIndex(index);
  items_[index] = item;
}
