// A stand-in for a grid's paste-errors dataset: an in-memory dataset with a count of rows
// left to correct, and a control hook that answers ZvGetPasteErrors with it while rows are
// left, as a grid controller answers for its dataset.
#pragma once

#include "actions/edit_actions.h"
#include "db/memory_dataset.h"
#include "transfer/controller.h"

class TPasteErrorsDouble : public TMemoryDataSet {
 public:
  explicit TPasteErrorsDouble(TComponent* AOwner) : TMemoryDataSet(AOwner) {}
  int Rows = 0;
};

// Makes Control answer ZvGetPasteErrors with *Errors (nil while it has no rows or is nil);
// other messages go on to the control.
inline void AnswerPasteErrors(TWinControl* Control, TPasteErrorsDouble** Errors) {
  TWndMethod previous = Control->WindowProc;
  Control->WindowProc = [previous, Errors](TMessage& Message) {
    if (Message.Msg == ZvGetPasteErrors) {
      TPasteErrorsDouble* errors = *Errors;
      Message.Result = errors && errors->Rows > 0
                           ? reinterpret_cast<LRESULT>(static_cast<TDataSet*>(errors))
                           : 0;
      return;
    }
    previous(Message);
  };
}
