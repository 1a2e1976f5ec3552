// TkuvStringGrid: the controller for TStringGrid. It copies and drags the selected block of
// cells as a cells table, pastes and drops a cells table into the grid starting at one cell,
// clears the selection on delete and selects all non-fixed cells on select all.
//
// Owned by the form it is placed on; main thread only.
#pragma once

#include "grids/custom_grid.h"

class TkuvStringGrid : public TkuvCustomGrid {
  KUV_CLASS(TkuvStringGrid, TkuvCustomGrid)
 public:
  explicit TkuvStringGrid(TComponent* AOwner);

  bool CanPickUp(const TPoint& Pt) override;
  bool CanSelectAll() override;
  void Delete() override;
  TClass GetControlClass() override;
  ComPtr<IUnknown> GetData(TkuvKind Kind) override;
  void GetDefaultFormats(TkuvDirection Direction, TStrings* List) override;
  void SelectAll() override;
  void SetData(TkuvKind Kind, const ComPtr<IUnknown>& Data, const TPoint& Pt) override;
  bool AcceptDrag(const TPoint& P, TGridCoord& Coord) override;
  TRect FeedbackRect(const TPoint& P) override;

 private:
  TStringGrid* Grid() const { return static_cast<TStringGrid*>(Control()); }
};
