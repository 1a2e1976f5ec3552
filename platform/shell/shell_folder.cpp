/*
 * Provides the shell's desktop folder, a single object shared by every SHGetDesktopFolder call
 * that can only parse display names. Its other methods answer E_NOTIMPL, most of them clearing the
 * pointer they would have returned. ParseDisplayName resolves an absolute wide path in UTF-8 and
 * checks that the result exists on the real file system. It then hands the path to
 * ItemIDListOfRealPath, so the list it returns is absolute and comes from the shell's allocator.
 */
#include "shell/shell_folder.h"

#include <string>
#include <vector>

#include "shell/file_paths.h"
#include "win/winerror.h"

namespace {

// The desktop: parses absolute paths ("/home/a/b.txt") of existing files and folders into
// one item per path component.
class TDesktopFolder : public TInterfaced<IShellFolder> {
 public:
  HRESULT ParseDisplayName(HWND, IBindCtx*, char16_t* displayName, ULONG* eaten, LPITEMIDLIST* list,
                           ULONG* attributes) override {
    // The list is cleared before the name is checked, so it is null on every failure below.
    if (!list) return E_INVALIDARG;
    *list = nullptr;
    if (!displayName) return E_INVALIDARG;
    const WideString name(displayName);
    // Only absolute paths are parsed, so relative names and empty names fail.
    if (name.empty() || name[0] != u'/') return E_INVALIDARG;
    // Components joined again without empty ones and "."; ".." steps back, as the file
    // system would resolve them.
    std::vector<std::string> parts;
    const std::string real = RealPathOfWide(name);
    size_t at = 0;
    while (at < real.size()) {
      size_t slash = real.find('/', at);
      if (slash == std::string::npos) slash = real.size();
      std::string part = real.substr(at, slash - at);
      // Example: "/a/./b/../c" leaves a and c, giving "/a/c". A ".." at the root is dropped, so
      // "/.." gives "/".
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(std::move(part));
      }
      at = slash + 1;
    }
    // With no components left, the path is the root "/", which maps to the desktop's empty list.
    std::string path(parts.empty() ? 1 : 0, '/');
    for (const std::string& part : parts) {
      path += '/';
      path += part;
    }
    if (!RealPathExists(path)) return HResultFromWin32(ERROR_FILE_NOT_FOUND);
    *list = ItemIDListOfRealPath(path);
    if (!*list) return E_OUTOFMEMORY;
    // Eaten counts the whole name in UTF-16 units, since every character was consumed.
    if (eaten) *eaten = static_cast<ULONG>(name.size());
    if (attributes) *attributes = 0;
    return S_OK;
  }
  HRESULT EnumObjects(HWND, SHCONTF, IEnumIDList** enumerator) override {
    if (enumerator) *enumerator = nullptr;
    return E_NOTIMPL;
  }
  HRESULT BindToObject(LPCITEMIDLIST, IBindCtx*, const TGUID&, void** object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  HRESULT BindToStorage(LPCITEMIDLIST, IBindCtx*, const TGUID&, void** object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  HRESULT CompareIDs(LPARAM, LPCITEMIDLIST, LPCITEMIDLIST) override { return E_NOTIMPL; }
  HRESULT CreateViewObject(HWND, const TGUID&, void** object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetAttributesOf(UINT, LPCITEMIDLIST*, SFGAOF*) override { return E_NOTIMPL; }
  HRESULT GetUIObjectOf(HWND, UINT, LPCITEMIDLIST*, const TGUID&, UINT*, void** object) override {
    if (object) *object = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetDisplayNameOf(LPCITEMIDLIST, SHGDNF, STRRET*) override { return E_NOTIMPL; }
  HRESULT SetNameOf(HWND, LPCITEMIDLIST, const char16_t*, SHGDNF, LPITEMIDLIST* newList) override {
    if (newList) *newList = nullptr;
    return E_NOTIMPL;
  }
};

}  // namespace

HRESULT SHGetDesktopFolder(IShellFolder** folder) {
  if (!folder) return E_INVALIDARG;
  // The folder is created on the first call and kept for the rest of the program.
  static ComPtr<TDesktopFolder> desktop(new TDesktopFolder);
  *folder = desktop.get();
  // Each caller gets its own reference to release, and the static pointer keeps its reference, so
  // the object outlives every caller.
  desktop->AddRef();
  return S_OK;
}
