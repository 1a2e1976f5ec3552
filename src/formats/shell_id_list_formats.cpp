/*
 * Reads and writes "Shell IDList Array" blocks. Pasting splits the block with ReadCida into a
 * parent list and item lists, then stores each item's relative list, the parent joined to it, and
 * optionally its path, in cells. Copying gathers a parent list (the desktop's root when cells
 * carry none) and one list per row, and checks that each is a single well-formed list. It then
 * writes a count, an offset table and the lists into a global block. Lists are allocated and freed
 * through the allocator that ShellMalloc fetches once and keeps in kuvShellMalloc.
 */
#include "formats/shell_id_list_formats.h"

#include <cstring>
#include <memory>
#include <vector>

#include "formats/file_list_formats.h"
#include "ole/global_memory.h"
#include "ole/ole_errors.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/sysutils.h"
#include "shell/file_paths.h"
#include "shell/shell_folder.h"

ComPtr<IMalloc> kuvShellMalloc;

namespace {

const char* const SDamagedIDListArray = "Damaged \"Shell IDList Array\": %s";

// The first call fetches the allocator and later calls reuse the stored one.
IMalloc* ShellMalloc() {
  if (!kuvShellMalloc) OleCheck(SHGetMalloc(kuvShellMalloc.Put()));
  return kuvShellMalloc.get();
}

// Frees a list through the shell's allocator when it goes out of scope.
struct TShellFree {
  void operator()(void* p) const {
    if (p) ShellMalloc()->Free(p);
  }
};
using TShellList = std::unique_ptr<ITEMIDLIST, TShellFree>;

// The bytes include the terminator; a nil list gives the empty string, since its size is 0.
String ListBytes(LPCITEMIDLIST List) {
  return String(reinterpret_cast<const char*>(List), ItemIDListSize(List));
}

// True when Bytes hold exactly one item ID list, its terminator last.
bool WellFormedList(const String& Bytes) {
  return !Bytes.empty() && ItemIDListSizeWithin(Bytes.data(), Bytes.size()) == Bytes.size();
}

}  // namespace

// Each item begins with a 2-byte count that includes those 2 bytes, and is read with memcpy
// because items need not be aligned. Items of 20 and 14 bytes give 34, plus 2 for the zero count
// that ends the list, so 36.
size_t ItemIDListSize(LPCITEMIDLIST List) {
  if (!List) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(List);
  size_t size = 0;
  for (uint16_t cb; std::memcpy(&cb, p + size, 2), cb != 0;) size += cb;
  return size + 2;
}

LPITEMIDLIST ConcatItemIDLists(LPCITEMIDLIST Parent, LPCITEMIDLIST Relative) {
  // The parent's terminator is dropped so that Relative's items follow straight on.
  const size_t parentSize = Parent ? ItemIDListSize(Parent) - 2 : 0;
  // Without a relative list the parent still needs its terminator.
  const size_t relativeSize = Relative ? ItemIDListSize(Relative) : 2;
  void* p = ShellMalloc()->Alloc(parentSize + relativeSize);
  if (!p) throw EOutOfMemory("Out of memory");
  // Zeroing gives a parentless or relativeless result its terminator, because the last 2 bytes are
  // never overwritten in that case.
  std::memset(p, 0, parentSize + relativeSize);
  if (Parent) std::memcpy(p, Parent, parentSize);
  if (Relative) std::memcpy(static_cast<char*>(p) + parentSize, Relative, relativeSize);
  return static_cast<LPITEMIDLIST>(p);
}

// TkuvInShellIDList

TkuvInShellIDList::TkuvInShellIDList(TComponent* AOwner) : TkuvInCustomFormat(AOwner) {
  // The allocator is fetched up front so that lists built or freed later find it ready.
  ShellMalloc();
  SetFormatName("Shell IDList Array");
  SetPasteSpecialName("Shell IDList Array");
  SetPasteSpecialResult("Shell IDList Array");
}

void TkuvInShellIDList::Publish(TPublisher<TkuvInShellIDList>& p) {
  p.BoolProp("ResolveNames", &TkuvInShellIDList::ResolveNames, &TkuvInShellIDList::SetResolveNames)
      .Default(true);
}

ComPtr<IUnknown> TkuvInShellIDList::SetData(const ComPtr<IDataObject>& DataObject) {
  return ReadGlobalData(DataObject, [this](const void* block, size_t size) {
    TItemIDListSpan parent;
    std::vector<TItemIDListSpan> items;
    std::string problem;
    // ReadCida's description of what is wrong goes into the transfer error.
    if (!ReadCida(block, size, parent, items, problem)) TransferError(Format(SDamagedIDListArray, {problem}), this);
    const bool resolve = ResolveNames();
    // The third column exists only while ResolveNames is on.
    auto* cells = new TkuvCells(resolve ? 3 : 2, static_cast<Integer>(items.size()));
    ComPtr<IUnknown> result(cells->AsUnknown());
    cells->SetProperty("ParFolder", Variant(ListBytes(parent.list)));
    for (size_t i = 0; i < items.size(); ++i) {
      const Integer row = static_cast<Integer>(i);
      cells->MoveValue(0, row, Variant(ListBytes(items[i].list)));
      // TShellList frees the joined list through the shell allocator at the end of each iteration,
      // after its bytes are copied.
      TShellList absolute(ConcatItemIDLists(parent.list, items[i].list));
      cells->MoveValue(1, row, Variant(ListBytes(absolute.get())));
      if (!resolve) continue;
      char path[MAX_PATH];
      String name;
      if (SHGetPathFromIDListA(absolute.get(), path)) {
        name = path;
        // The 8-bit path must be the item's own, not the page's look-alike of it; a path the
        // page cannot hold is one that cannot be resolved, and the others are still pasted.
        char16_t wide[MAX_PATH];
        if (!SHGetPathFromIDListW(absolute.get(), wide) || AnsiToWide(name) != WideString(wide)) name.clear();
      }
      cells->MoveValue(2, row, Variant(name));
    }
    cells->SetProperty("CompName", Variant(Name()));
    // These properties name the columns, so TkuvOutShellIDList can read the cells back.
    cells->SetProperty("PidlRel", Variant(Integer{0}));
    cells->SetProperty("PidlAbs", Variant(Integer{1}));
    if (resolve) cells->SetProperty("FilePath", Variant(Integer{2}));
    return result;
  });
}

// TkuvOutShellIDList

TkuvOutShellIDList::TkuvOutShellIDList(TComponent* AOwner) : TkuvOutCustomFormat(AOwner) {
  ShellMalloc();
  SetFormatName("Shell IDList Array");
}

HRESULT TkuvOutShellIDList::GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                                    bool GetHere) {
  if (!ValidFormatEtc(FormatEtc)) return DV_E_FORMATETC;
  ComPtr<IkuvPropCells> cells = InterfaceCast<IkuvPropCells>(Data);
  if (!cells) RaiseIntfCastError();
  const Integer rows = cells->RowCount();
  // The parent first, then one list per row.
  std::vector<String> lists;
  lists.reserve(static_cast<size_t>(rows) + 1);
  // A value of -1 means no such column, and the rows then get no list from it.
  Integer itemCol = -1;
  Integer pathCol = -1;
  ComPtr<IShellFolder> desktop;
  const String parFolder = VarToStr(cells->GetProperty("ParFolder"));
  if (!parFolder.empty()) {
    lists.push_back(parFolder);
    itemCol = GetIntProperty(this, cells.get(), "PidlRel", true);
  } else {
    itemCol = GetIntProperty(this, cells.get(), "PidlAbs", false);
    pathCol = GetIntProperty(this, cells.get(), "FilePath", itemCol < 0);
    // The desktop folder is needed only to parse paths into lists.
    if (pathCol >= 0) OleCheck(SHGetDesktopFolder(desktop.Put()));
    LPITEMIDLIST root = nullptr;
    // The desktop's own list serves as the parent, so the absolute lists count as relative to it;
    // rootList frees it once copied.
    OleCheck(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &root));
    TShellList rootList(root);
    lists.push_back(ListBytes(root));
  }
  for (Integer row = 0; row < rows; ++row) {
    // A row whose column gives nothing falls back on parsing its path, when a path column exists.
    String list = itemCol >= 0 ? VarToStr(cells->GetValue(itemCol, row)) : String();
    if (list.empty() && desktop) {
      WideString path = VarToWideStr(cells->GetValue(pathCol, row));
      LPITEMIDLIST parsed = nullptr;
      if (SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, path.data(), nullptr, &parsed, nullptr))) {
        TShellList keep(parsed);
        list = ListBytes(parsed);
      }
    }
    lists.push_back(std::move(list));
  }
  // A row without a list, or with bytes that are no list, would make an array whose items
  // run into each other: the request is refused instead.
  for (const String& list : lists)
    if (!WellFormedList(list)) return DV_E_FORMATETC;
  // The header is a 4-byte count followed by one 4-byte offset for the parent and each row. Two
  // rows give 16 bytes before the first list.
  size_t size = 4 * (static_cast<size_t>(rows) + 2);
  for (const String& list : lists) size += list.size();
  // Offsets are 32-bit, so a larger block cannot be addressed.
  if (size > UINT32_MAX) return E_OUTOFMEMORY;
  // With GetHere the caller's block is written in place and must already hold the whole array.
  if (GetHere && GlobalSize(Medium.hGlobal) < size) return DV_E_STGMEDIUM;
  WriteGlobalData(Medium, GetHere, size, [&](void* p, size_t) {
    auto* block = static_cast<uint8_t*>(p);
    std::memset(block, 0, size);
    const UINT count = static_cast<UINT>(rows);
    std::memcpy(block, &count, 4);
    // Offsets count from the block's start, and the first list lies just past the header.
    UINT offset = static_cast<UINT>(4 * (static_cast<size_t>(rows) + 2));
    for (size_t i = 0; i < lists.size(); ++i) {
      std::memcpy(block + 4 + 4 * i, &offset, 4);
      std::memcpy(block + offset, lists[i].data(), lists[i].size());
      offset += static_cast<UINT>(lists[i].size());
    }
  });
  return S_OK;
}
