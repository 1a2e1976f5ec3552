#include "ole/drag_drop.h"

#include <map>

#include "win/winuser.h"

namespace {

// Registered targets by window; never destroyed, like the clipboard, so that targets are not
// released while the process is being torn down.
std::map<HWND, ComPtr<IDropTarget>>& Targets() {
  static auto* targets = new std::map<HWND, ComPtr<IDropTarget>>;
  return *targets;
}

std::map<IUnknown*, int>& ExternalLocks() {
  static auto* locks = new std::map<IUnknown*, int>;
  return *locks;
}

}  // namespace

HRESULT RegisterDragDrop(HWND window, IDropTarget* target) {
  if (!target) return E_INVALIDARG;
  if (!window || !IsWindow(window)) return DRAGDROP_E_INVALIDHWND;
  auto& targets = Targets();
  if (targets.count(window)) return DRAGDROP_E_ALREADYREGISTERED;
  targets[window] = target;
  return S_OK;
}

HRESULT RevokeDragDrop(HWND window) {
  auto& targets = Targets();
  auto it = targets.find(window);
  if (it == targets.end()) return window && IsWindow(window) ? DRAGDROP_E_NOTREGISTERED : DRAGDROP_E_INVALIDHWND;
  // Released after leaving the table, so that its release sees the window unregistered.
  ComPtr<IDropTarget> target = std::move(it->second);
  targets.erase(it);
  return S_OK;
}

ComPtr<IDropTarget> RegisteredDropTarget(HWND window) {
  auto it = Targets().find(window);
  return it == Targets().end() ? nullptr : it->second;
}

HRESULT CoLockObjectExternal(IUnknown* object, BOOL lock, BOOL) {
  if (!object) return E_INVALIDARG;
  auto& locks = ExternalLocks();
  if (lock) {
    object->AddRef();
    ++locks[object];
    return S_OK;
  }
  auto it = locks.find(object);
  if (it == locks.end()) return E_UNEXPECTED;
  if (--it->second == 0) locks.erase(it);
  object->Release();
  return S_OK;
}
