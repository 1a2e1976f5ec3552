/*
 * Binds std::function message handlers to plain window procedures through a fixed pool of slots,
 * where slot N has its own compiled procedure SlotProc<N> that forwards to CallSlot(N).
 * MakeObjectInstance fills the first empty slot and hands back that slot's procedure.
 * FreeObjectInstance maps a procedure back to its slot by comparing pointers in the table and
 * empties the slot. AllocateHWnd registers the utility class on first use, creates a hidden popup
 * and subclasses it with such a procedure. DeallocateHWnd destroys the window and then frees that
 * procedure.
 */
#include "vcl/utilwindow.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>


namespace {

constexpr size_t kInstanceSlots = 1024;

// Shared so that a method can free its own instance while it runs.
std::array<std::shared_ptr<TWndMethod>, kInstanceSlots>& Slots() {
  static std::array<std::shared_ptr<TWndMethod>, kInstanceSlots> slots;
  return slots;
}

// Calls the method of one slot; kept out of line so that each slot's procedure is a jump.
[[gnu::noinline]] LRESULT CallSlot(size_t slot, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The local copy of the shared_ptr keeps the handler alive until it returns, even if it frees
  // its own slot; for an empty slot no handler runs and m.Result is returned as TMessage leaves
  // it.
  std::shared_ptr<TWndMethod> method = Slots()[slot];
  TMessage m;
  m.Msg = msg;
  m.WParam = wParam;
  m.LParam = lParam;
  if (method) (*method)(m);
  return m.Result;
}

template <size_t N>
LRESULT SlotProc(HWND, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallSlot(N, msg, wParam, lParam);
}

template <size_t... N>
constexpr std::array<WNDPROC, sizeof...(N)> MakeSlotTable(std::index_sequence<N...>) {
  return {&SlotProc<N>...};
}

const std::array<WNDPROC, kInstanceSlots>& SlotTable() {
  // Built once: entry N is SlotProc<N>, so a table index and a slot index always name the same
  // slot, which FreeObjectInstance relies on.
  static const auto table = MakeSlotTable(std::make_index_sequence<kInstanceSlots>{});
  return table;
}

constexpr char kUtilWindowClass[] = "TPUtilWindow";

}  // namespace

WNDPROC MakeObjectInstance(TWndMethod method) {
  auto& slots = Slots();
  for (size_t i = 0; i < kInstanceSlots; ++i) {
    if (!slots[i]) {
      slots[i] = std::make_shared<TWndMethod>(std::move(method));
      return SlotTable()[i];
    }
  }
  throw EOutOfResources("Out of system resources");
}

void FreeObjectInstance(WNDPROC objectInstance) {
  const auto& table = SlotTable();
  for (size_t i = 0; i < kInstanceSlots; ++i) {
    if (table[i] == objectInstance) {
      Slots()[i].reset();
      return;
    }
  }
}

size_t ObjectInstanceCount() {
  size_t n = 0;
  for (auto& s : Slots())
    if (s) ++n;
  return n;
}

HWND AllocateHWnd(TWndMethod method) {
  WNDCLASS wc;
  if (!GetClassInfo(HInstance, kUtilWindowClass, &wc)) {
    WNDCLASS reg;
    reg.lpfnWndProc = DefWindowProc;
    reg.hInstance = HInstance;
    reg.lpszClassName = kUtilWindowClass;
    RegisterClass(&reg);
  }
  HWND wnd = CreateWindowEx(WS_EX_TOOLWINDOW, kUtilWindowClass, "", WS_POPUP, 0, 0, 0, 0, nullptr,
                            nullptr, HInstance, nullptr);
  if (wnd && method) SetWindowLong(wnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(MakeObjectInstance(std::move(method))));
  return wnd;
}

void DeallocateHWnd(HWND wnd) {
  auto proc = reinterpret_cast<WNDPROC>(GetWindowLong(wnd, GWL_WNDPROC));
  DestroyWindow(wnd);
  // The procedure is read before DestroyWindow and freed only after it, so the slot stays filled
  // while the window is torn down; a window still on DefWindowProc has no slot to free.
  if (proc && proc != &DefWindowProc) FreeObjectInstance(proc);
}
