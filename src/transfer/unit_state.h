// Private to src/transfer (the controllers' shared state): not part of the installed package.
// The process-wide state of the controller unit, shared by all controllers (main thread only).
#pragma once

#include <vector>

class TkuvScrollTimer;
class TkuvHoverTimer;
class TkuvTagFormat;
class TkuvOutDataObject;
class TkuvController;

struct TkuvUnitState {
  TkuvScrollTimer* ScrollTimer = nullptr;
  TkuvHoverTimer* HoverTimer = nullptr;
  TkuvTagFormat* TagFormat = nullptr;
  // The data object a controller of this process last placed on the clipboard (not counted).
  TkuvOutDataObject* ClipboardDataObject = nullptr;
  // Every live data object of the package, so that a controller being destroyed can cut
  // them loose from itself when a consumer still holds one.
  std::vector<TkuvOutDataObject*> LiveDataObjects;
  // The controllers hooked to a control, in the order they were attached.
  std::vector<TkuvController*> HookedControllers;
  // The controller that started the drag in progress from its control (not counted).
  TkuvController* DragStarter = nullptr;
  bool AutoScrollArmed = false;
  int DragCursorsCount = 0;
  bool TerminateProcInstalled = false;
};

TkuvUnitState& kuvUnit();
