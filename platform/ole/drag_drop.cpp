#include "ole/drag_drop.h"

#include <map>

#include "ole/ole_types.h"
#include "win/input.h"
#include "win/process.h"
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

namespace {

bool dragLoopRunning = false;

LRESULT TrackerProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(wnd, msg, wParam, lParam);
}

// The MK_ flags OLE passes to sources and targets: buttons, Shift, Control and Alt.
DWORD DragKeyState() {
  DWORD keys = static_cast<DWORD>(CurrentKeyFlags());
  if (GetKeyState(VK_MENU) < 0) keys |= MK_ALT;
  return keys;
}

bool IsInputMessage(UINT msg) {
  return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || (msg >= WM_KEYFIRST && msg <= WM_KEYLAST);
}

// One drag: the target under the cursor and the effect it last answered.
class TDragLoop {
 public:
  TDragLoop(IDataObject* data, IDropSource* source, DWORD okEffects)
      : data_(data), source_(source), okEffects_(okEffects) {}

  ~TDragLoop() {
    // An exception out of a source or target still leaves the target and the capture clean.
    if (target_) CallTarget([&] { return target_->DragLeave(); });
    if (GetCapture() == tracker_) ReleaseCapture();
    if (tracker_) DestroyWindow(tracker_);
    if (ownOle32_) FreeLibrary(ownOle32_);
  }

  HRESULT Run(DWORD* effect) {
    *effect = DROPEFFECT_NONE;
    // The system's drag cursors live in OLE32.DLL, loaded for the drag when nobody has yet.
    ole32_ = GetModuleHandle("OLE32.DLL");
    if (!ole32_) ole32_ = ownOle32_ = LoadLibrary("OLE32.DLL");
    tracker_ = CreateTracker();
    SetCapture(tracker_);
    DWORD keys = DragKeyState();
    bool escapeDown = GetKeyState(VK_ESCAPE) < 0;
    HRESULT hr = source_->QueryContinueDrag(FALSE, keys);
    if (hr == S_OK) hr = Track();
    while (hr == S_OK) {
      MSG msg;
      bool got = PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE);
      if (!got && !SimInputPending()) {
        // The script is over: the user walked away from the drag.
        hr = DRAGDROP_S_CANCEL;
        break;
      }
      bool input = got && IsInputMessage(msg.message);
      if (got && msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        hr = DRAGDROP_S_CANCEL;
        break;
      }
      if (got && !input) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
      // Keys pressed while no window has the focus arrive as state changes only, so the key
      // state is watched as well as the input messages.
      DWORD nowKeys = DragKeyState();
      bool nowEscape = GetKeyState(VK_ESCAPE) < 0;
      bool escape = (nowEscape && !escapeDown) || (input && msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE);
      bool changed = input || nowKeys != keys || escape;
      keys = nowKeys;
      escapeDown = nowEscape;
      if (!changed) continue;
      hr = source_->QueryContinueDrag(escape, keys);
      if (hr == S_OK) hr = Track();
    }
    if (hr == DRAGDROP_S_DROP) return Drop(effect);
    return hr;  // cancelled or failed: the destructor lets the target go
  }

 private:
  HWND CreateTracker() {
    HINSTANCE instance = ProcessMainModule(GetCurrentProcessId());
    WNDCLASS wc;
    wc.lpfnWndProc = TrackerProc;
    wc.hInstance = instance;
    wc.lpszClassName = "OleDragDropTracker";
    WNDCLASS existing;
    if (!GetClassInfo(instance, wc.lpszClassName, &existing)) RegisterClass(&wc);
    return CreateWindowEx(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  }

  // Calls the current target as its window's process.
  template <typename F>
  HRESULT CallTarget(F f) {
    DWORD process = 0;
    GetWindowThreadProcessId(targetWnd_, &process);
    TProcessScope scope(process ? process : GetCurrentProcessId());
    return f();
  }

  static std::pair<HWND, ComPtr<IDropTarget>> TargetAt(POINT pt) {
    for (HWND w = WindowFromPoint(pt); w; w = GetParent(w))
      if (ComPtr<IDropTarget> t = RegisteredDropTarget(w)) return {w, t};
    return {nullptr, nullptr};
  }

  // Moves the drag to the cursor: enter, leave or stay over the target there, then feedback.
  HRESULT Track() {
    POINT p;
    GetCursorPos(&p);
    POINTL pt{p.x, p.y};
    DWORD keys = DragKeyState();
    // Named variables rather than a structured binding: the lambdas below capture target, and
    // clang 14 cannot capture structured bindings.
    auto at = TargetAt(p);
    HWND wnd = at.first;
    const ComPtr<IDropTarget>& target = at.second;
    DWORD effect = okEffects_;
    HRESULT hr = S_OK;
    if (wnd != targetWnd_ || target != target_) {
      if (target_) CallTarget([&] { return target_->DragLeave(); });
      target_ = nullptr;
      targetWnd_ = wnd;
      if (target) {
        hr = CallTarget([&] { return target->DragEnter(data_, keys, pt, &effect); });
        // A target that fails to enter takes no part in this pass over its window.
        if (SUCCEEDED(hr)) target_ = target;
      }
    } else if (target_) {
      hr = CallTarget([&] { return target_->DragOver(keys, pt, &effect); });
    }
    lastEffect_ = target_ && SUCCEEDED(hr) ? effect & (okEffects_ | DROPEFFECT_SCROLL) : DROPEFFECT_NONE;
    DWORD shown = lastEffect_ & ~DROPEFFECT_SCROLL;
    HRESULT feedback = source_->GiveFeedback(shown);
    if (feedback == DRAGDROP_S_USEDEFAULTCURSORS) SetCursor(DefaultCursor(shown));
    else if (FAILED(feedback)) return feedback;
    return S_OK;
  }

  // The system's drag cursors: no-drop, move, copy and link.
  HCURSOR DefaultCursor(DWORD effect) const {
    int id = effect & DROPEFFECT_MOVE ? 2 : effect & DROPEFFECT_COPY ? 3 : effect & DROPEFFECT_LINK ? 4 : 1;
    return LoadCursor(ole32_, MAKEINTRESOURCE(id));
  }

  HRESULT Drop(DWORD* effect) {
    ComPtr<IDropTarget> target = std::move(target_);
    if (!target || (lastEffect_ & ~DROPEFFECT_SCROLL) == DROPEFFECT_NONE) {
      if (target) CallTarget([&] { return target->DragLeave(); });
      return DRAGDROP_S_CANCEL;
    }
    POINT p;
    GetCursorPos(&p);
    DWORD dropEffect = okEffects_;
    HRESULT hr = CallTarget([&] { return target->Drop(data_, DragKeyState(), POINTL{p.x, p.y}, &dropEffect); });
    if (FAILED(hr)) return hr;
    *effect = dropEffect & okEffects_;
    return DRAGDROP_S_DROP;
  }

  IDataObject* data_;
  IDropSource* source_;
  DWORD okEffects_;
  HMODULE ole32_ = nullptr;
  HMODULE ownOle32_ = nullptr;
  HWND tracker_ = nullptr;
  HWND targetWnd_ = nullptr;
  ComPtr<IDropTarget> target_;
  DWORD lastEffect_ = DROPEFFECT_NONE;
};

}  // namespace

HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD okEffects, DWORD* effect) {
  if (!data || !source || !effect) return E_INVALIDARG;
  if (dragLoopRunning) return E_UNEXPECTED;
  dragLoopRunning = true;
  struct TReset {
    ~TReset() { dragLoopRunning = false; }
  } reset;
  ComPtr<IDataObject> holdData(data);
  ComPtr<IDropSource> holdSource(source);
  TDragLoop loop(data, source, okEffects);
  return loop.Run(effect);
}

bool DragLoopRunning() { return dragLoopRunning; }
