// TkuvWinControl: the controller for any windowed control. It knows nothing about the
// control's contents; the application supplies data and behaviour through its events.
#pragma once

#include <functional>

#include "transfer/controller.h"

// The queries sent to OnUpdateAction; the first three are sent only after the base controller
// allows them.
enum TkuvUpdateAction : uint8_t { uaCopy, uaDelete, uaPaste, uaRedo, uaSelectAll, uaUndo };
// The commands sent to OnExecuteAction, one for each of Delete, Redo, SelectAll and Undo; copy and
// paste have no entry.
enum TkuvExecuteAction : uint8_t { eaDelete, eaRedo, eaSelectAll, eaUndo };

using TkuvExecuteActionEvent = std::function<void(TObject* Sender, TkuvExecuteAction Action)>;
using TkuvGetDataOutEvent =
    std::function<void(TObject* Sender, TkuvOutKind Kind, ComPtr<IUnknown>& Data)>;
using TkuvPickTestEvent = std::function<void(TObject* Sender, Integer X, Integer Y, bool& PickUp)>;
using TkuvSetDataPasteEvent = std::function<void(TObject* Sender, const ComPtr<IUnknown>& Data)>;
using TkuvSetDataTargetEvent =
    std::function<void(TObject* Sender, const ComPtr<IUnknown>& Data, Integer X, Integer Y)>;
using TkuvTargetFeedbackEvent = std::function<void(TObject* Sender, TDragState DragState,
                                                   bool Accept, Integer X, Integer Y)>;
using TkuvUpdateActionEvent =
    std::function<void(TObject* Sender, TkuvUpdateAction Action, bool& Enable)>;

// Every override maps onto at most one event call, and an empty event makes the override answer
// false, return null or do nothing.
class TkuvWinControl : public TkuvController {
  KUV_CLASS(TkuvWinControl, TkuvController)
 public:
  explicit TkuvWinControl(TComponent* AOwner);
  static void Publish(TPublisher<TkuvWinControl>& p);

  bool CanCopy() override;
  bool CanDelete() override;
  bool CanPaste() override;
  bool CanPickUp(const TPoint& Pt) override;
  bool CanRedo() override;
  bool CanSelectAll() override;
  bool CanUndo() override;
  void Delete() override;
  TClass GetControlClass() override;
  ComPtr<IUnknown> GetData(TkuvKind Kind) override;
  void GetDefaultFormats(TkuvDirection Direction, TStrings* List) override;
  void Redo() override;
  void SelectAll() override;
  void SetData(TkuvKind Kind, const ComPtr<IUnknown>& Data, const TPoint& Pt) override;
  // State and the acceptance flag are passed through unchanged; Pt is split into X and Y.
  void TargetFeedback(TDragState State, bool Accept, const TPoint& Pt) override;
  void Undo() override;

  // Enable := false, then OnUpdateAction decides.
  bool DoUpdateAction(TkuvUpdateAction Action);
  // Public, so code outside the controller can raise the same commands the overrides do.
  void DoExecuteAction(TkuvExecuteAction Action);

  // Each event is a std::function tested for emptiness before every call, so any of them may be
  // left unassigned.
  TkuvExecuteActionEvent OnExecuteAction;
  TkuvGetDataOutEvent OnGetDataOut;
  TkuvPickTestEvent OnPickTest;
  TkuvSetDataPasteEvent OnSetDataPaste;
  TkuvSetDataTargetEvent OnSetDataTarget;
  TkuvTargetFeedbackEvent OnTargetFeedback;
  TkuvUpdateActionEvent OnUpdateAction;
};
