#include "ole/drag_drop.h"

#include <gtest/gtest.h>

#include "win/process.h"
#include "win/winuser.h"

namespace {

// A drop target that only counts its references.
class TNullDropTarget : public TInterfaced<IDropTarget> {
 public:
  HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override { return *effect = 0, S_OK; }
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override { return *effect = 0, S_OK; }
  HRESULT DragLeave() override { return S_OK; }
  HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override { return *effect = 0, S_OK; }
};

LRESULT PlainProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProc(w, m, wp, lp); }

HWND MakeWindow() {
  WNDCLASS wc;
  wc.lpfnWndProc = PlainProc;
  wc.hInstance = HInstance;
  wc.lpszClassName = "OleDropTestWindow";
  RegisterClass(&wc);
  return CreateWindowEx(0, "OleDropTestWindow", "", WS_VISIBLE | WS_POPUP, 10, 10, 100, 100, nullptr, nullptr,
                        HInstance, nullptr);
}

TEST(DragDropRegistration, AnswersWithThePlatformsCodes) {
  HWND w = MakeWindow();
  ASSERT_NE(w, nullptr);
  ComPtr<TNullDropTarget> target(new TNullDropTarget);
  ComPtr<TNullDropTarget> other(new TNullDropTarget);
  EXPECT_EQ(RegisterDragDrop(w, target.get()), S_OK);
  EXPECT_EQ(target->RefCount(), 2) << "the registration holds a reference";
  EXPECT_EQ(RegisterDragDrop(w, other.get()), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(RegisteredDropTarget(w).get(), static_cast<IDropTarget*>(target.get()));
  EXPECT_EQ(RevokeDragDrop(w), S_OK);
  EXPECT_EQ(target->RefCount(), 1);
  EXPECT_EQ(RevokeDragDrop(w), DRAGDROP_E_NOTREGISTERED);
  DestroyWindow(w);
  EXPECT_EQ(RegisterDragDrop(w, target.get()), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RegisterDragDrop(nullptr, target.get()), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RevokeDragDrop(w), DRAGDROP_E_INVALIDHWND);
}

TEST(DragDropRegistration, ExternalLocksKeepTheObjectAlive) {
  ComPtr<TNullDropTarget> target(new TNullDropTarget);
  ASSERT_EQ(CoLockObjectExternal(target.get(), 1, 0), S_OK);
  EXPECT_EQ(target->RefCount(), 2);
  ASSERT_EQ(CoLockObjectExternal(target.get(), 0, 1), S_OK);
  EXPECT_EQ(target->RefCount(), 1);
  EXPECT_EQ(CoLockObjectExternal(target.get(), 0, 1), E_UNEXPECTED) << "no lock left to undo";
  EXPECT_EQ(target->RefCount(), 1);
}

}  // namespace
