// A stand-in for a grid's paste-errors dataset: a component with a number of rows, and a
// control hook that answers ZvGetPasteErrors with it while it has rows, as a grid
// controller answers for its dataset.
#pragma once

#include "actions/edit_actions.h"
#include "transfer/controller.h"

class TPasteErrorsDouble : public TkuvPasteErrorsDataSetClass {
 public:
  explicit TPasteErrorsDouble(TComponent* AOwner) : TkuvPasteErrorsDataSetClass(AOwner) {}
  int RecordCount = 0;
};

// Makes Control answer ZvGetPasteErrors with *Errors (nil while it has no rows or is nil);
// other messages go on to the control.
inline void AnswerPasteErrors(TWinControl* Control, TPasteErrorsDouble** Errors) {
  TWndMethod previous = Control->WindowProc;
  Control->WindowProc = [previous, Errors](TMessage& Message) {
    if (Message.Msg == ZvGetPasteErrors) {
      TPasteErrorsDouble* errors = *Errors;
      Message.Result = errors && errors->RecordCount > 0
                           ? reinterpret_cast<LRESULT>(static_cast<TkuvPasteErrorsDataSetClass*>(errors))
                           : 0;
      return;
    }
    previous(Message);
  };
}
