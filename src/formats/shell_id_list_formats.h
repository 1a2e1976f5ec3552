// Shell item-list formats: files, folders and virtual shell objects exchanged as "Shell IDList
// Array" (a CIDA block of item ID lists). The lists travel in cells as binary strings, the
// exact bytes of each list with its terminator: the parent folder's in the property
// "ParFolder", each item's relative and absolute list in the columns named by "PidlRel" and
// "PidlAbs", and optionally its path in the column named by "FilePath".
#pragma once

#include "cells/cells.h"
#include "com/unknown.h"
#include "shell/item_id_list.h"
#include "transfer/format.h"

// The shell's allocator, through which the item-list formats allocate and free item ID
// lists. Obtained by the first item-list format constructed (or the first list built) and
// released when the program ends.
extern ComPtr<IMalloc> kuvShellMalloc;

// The size of List: every item's count plus 2 for the terminator; 0 for nil.
size_t ItemIDListSize(LPCITEMIDLIST List);
// A new list of Parent (may be nil) followed by Relative, allocated through kuvShellMalloc
// (EOutOfMemory when it cannot be had); the caller frees it there. A nil Relative gives a
// copy of Parent, terminated.
LPITEMIDLIST ConcatItemIDLists(LPCITEMIDLIST Parent, LPCITEMIDLIST Relative);

// Pastes and drops "Shell IDList Array": one row per item with its relative list (column 0),
// its absolute list (column 1) and, with ResolveNames, its file-system path (column 2, empty
// for an item without one). A damaged block raises EkuvError saying what is wrong.
class TkuvInShellIDList : public TkuvInCustomFormat {
  KUV_CLASS(TkuvInShellIDList, TkuvInCustomFormat)
 public:
  explicit TkuvInShellIDList(TComponent* AOwner);
  static void Publish(TPublisher<TkuvInShellIDList>& p);

  ComPtr<IUnknown> SetData(const ComPtr<IDataObject>& DataObject) override;

  bool ResolveNames() const { return FResolveNames; }
  void SetResolveNames(bool Value) { FResolveNames = Value; }

 private:
  bool FResolveNames = true;
};

// Copies and drags cells as "Shell IDList Array", from the first of: the parent list in
// "ParFolder" with relative lists in "PidlRel"; the absolute lists in "PidlAbs" (rows
// without one parsed from "FilePath"); the paths in "FilePath". A row that yields no
// well-formed list refuses the request with DV_E_FORMATETC.
class TkuvOutShellIDList : public TkuvOutCustomFormat {
  KUV_CLASS(TkuvOutShellIDList, TkuvOutCustomFormat)
 public:
  explicit TkuvOutShellIDList(TComponent* AOwner);

  // DV_E_STGMEDIUM when the caller's block cannot hold the whole array.
  HRESULT GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                  bool GetHere) override;
};
