// The OLE drag-and-drop interfaces and values: the drop source that decides whether a drag
// goes on, the drop target that a window registers, and the DROPEFFECT and DRAGDROP codes.
#pragma once

#include "ole/data_object.h"

constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;
constexpr DWORD DROPEFFECT_SCROLL = 0x80000000;

constexpr HRESULT DRAGDROP_S_DROP = MakeHResult(0x00040100);
constexpr HRESULT DRAGDROP_S_CANCEL = MakeHResult(0x00040101);
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = MakeHResult(0x00040102);
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = MakeHResult(0x80040100);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = MakeHResult(0x80040101);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = MakeHResult(0x80040102);

// A point in screen coordinates as the drop target receives it.
struct POINTL {
  int32_t x = 0;
  int32_t y = 0;
};

// Called by DoDragDrop on the source's side.
struct IDropSource : IUnknown {
  static constexpr TGUID IID = MakeGUID("{00000121-0000-0000-C000-000000000046}");
  // DRAGDROP_S_DROP, DRAGDROP_S_CANCEL or S_OK (go on).
  virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
  // DRAGDROP_S_USEDEFAULTCURSORS or S_OK when the source set the cursor itself.
  virtual HRESULT GiveFeedback(DWORD effect) = 0;
};

// Registered for a window; called while a drag is over it.
struct IDropTarget : IUnknown {
  static constexpr TGUID IID = MakeGUID("{00000122-0000-0000-C000-000000000046}");
  virtual HRESULT DragEnter(IDataObject* dataObject, DWORD keyState, POINTL pt,
                            DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* dataObject, DWORD keyState, POINTL pt, DWORD* effect) = 0;
};
