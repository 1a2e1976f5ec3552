// Shell folders: the desktop folder, root of the shell's namespace, through which paths are
// parsed into item ID lists. The stand-in's desktop parses absolute real paths of existing
// files and folders; its other methods answer E_NOTIMPL.
//
// The folder object is shared by the process and lives while referenced; main thread only.
#pragma once

#include "com/unknown.h"
#include "shell/item_id_list.h"

struct IBindCtx;
struct IEnumIDList;
struct STRRET;
using SHCONTF = DWORD;
using SFGAOF = ULONG;
using SHGDNF = DWORD;

struct IShellFolder : IUnknown {
  using InterfaceParent = IUnknown;
  static constexpr TGUID IID = MakeGUID("{000214E6-0000-0000-C000-000000000046}");

  // The list of DisplayName relative to this folder, allocated through the shell's
  // allocator. Eaten receives the characters parsed and Attributes the attributes asked for
  // (both optional).
  virtual HRESULT ParseDisplayName(HWND owner, IBindCtx* bindContext, char16_t* displayName, ULONG* eaten,
                                   LPITEMIDLIST* list, ULONG* attributes) = 0;
  virtual HRESULT EnumObjects(HWND owner, SHCONTF flags, IEnumIDList** enumerator) = 0;
  virtual HRESULT BindToObject(LPCITEMIDLIST list, IBindCtx* bindContext, const TGUID& iid, void** object) = 0;
  virtual HRESULT BindToStorage(LPCITEMIDLIST list, IBindCtx* bindContext, const TGUID& iid, void** object) = 0;
  virtual HRESULT CompareIDs(LPARAM param, LPCITEMIDLIST list1, LPCITEMIDLIST list2) = 0;
  virtual HRESULT CreateViewObject(HWND owner, const TGUID& iid, void** object) = 0;
  virtual HRESULT GetAttributesOf(UINT count, LPCITEMIDLIST* lists, SFGAOF* attributes) = 0;
  virtual HRESULT GetUIObjectOf(HWND owner, UINT count, LPCITEMIDLIST* lists, const TGUID& iid, UINT* reserved,
                                void** object) = 0;
  virtual HRESULT GetDisplayNameOf(LPCITEMIDLIST list, SHGDNF flags, STRRET* name) = 0;
  virtual HRESULT SetNameOf(HWND owner, LPCITEMIDLIST list, const char16_t* name, SHGDNF flags,
                            LPITEMIDLIST* newList) = 0;

 protected:
  ~IShellFolder() = default;
};

// The failure HRESULT of a system error code (HRESULT_FROM_WIN32).
constexpr HRESULT HResultFromWin32(uint32_t code) {
  return code == 0 ? S_OK : static_cast<HRESULT>((code & 0x0000FFFFu) | 0x80070000u);
}

// The desktop folder, with one more reference for the caller.
HRESULT SHGetDesktopFolder(IShellFolder** folder);
