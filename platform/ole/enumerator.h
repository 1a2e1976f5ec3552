// The one implementation of the OLE enumerators (IEnumFORMATETC, IEnumSTATSTG ...): a position
// in a list that the enumerator owns. Next hands out the elements from the position on, Skip and
// Reset move it, Clone makes an enumerator over a copy of the list at the same position.
//
// A descendant owns the list and says how many items it has, how one becomes an element and how
// it is copied; the errors for bad arguments are those of the interface's family.
#pragma once

#include <cstddef>

#include "com/unknown.h"

// The codes an enumerator answers bad arguments with. InvalidArgument S_OK: Next accepts a nil
// Fetched with any Count.
struct TEnumeratorErrors {
  HRESULT InvalidPointer = E_POINTER;
  HRESULT InvalidArgument = E_INVALIDARG;
};

template <class Interface, class Element>
class TOleEnumerator : public TInterfaced<Interface> {
 public:
  HRESULT Next(ULONG count, Element* elements, ULONG* fetched) final {
    if (fetched) *fetched = 0;
    if (!elements && count > 0) return errors_.InvalidPointer;
    // Without a place for the count only one element may be asked for at a time.
    if (!fetched && count != 1 && errors_.InvalidArgument != S_OK) return errors_.InvalidArgument;
    ULONG n = 0;
    while (n < count && position_ < ItemCount()) GetItem(position_++, elements[n++]);
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) final {
    if (ItemCount() - position_ < count) {
      position_ = ItemCount();
      return S_FALSE;
    }
    position_ += count;
    return S_OK;
  }
  HRESULT Reset() final {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(Interface** result) final {
    if (!result) return errors_.InvalidPointer;
    *result = nullptr;
    ComPtr<Interface> clone(CloneAt(position_));
    *result = clone.Detach();
    return S_OK;
  }

  size_t Position() const { return position_; }

 protected:
  explicit TOleEnumerator(size_t position, TEnumeratorErrors errors = {})
      : position_(position), errors_(errors) {}

  virtual size_t ItemCount() const = 0;
  // Fills element with item index (< ItemCount()).
  virtual void GetItem(size_t index, Element& element) const = 0;
  // A new enumerator over a copy of the list, at position.
  virtual Interface* CloneAt(size_t position) const = 0;

 private:
  size_t position_;
  TEnumeratorErrors errors_;
};
