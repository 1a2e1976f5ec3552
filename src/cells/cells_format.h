// The private "KuvCells" clipboard format: a cells object with everything the model holds
// (typed values, font, alignments, widths, titles) as the component stream of one
// TkuvCellsWrapper in global memory; and the component and stream text conversions.
#pragma once

#include "cells/cells_wrapper.h"
#include "transfer/format.h"

// Pastes and drops "KuvCells" as cells, named after this format in "CompName".
class TkuvInCells : public TkuvInCustomFormat {
  KUV_CLASS(TkuvInCells, TkuvInCustomFormat)
 public:
  explicit TkuvInCells(TComponent* AOwner);
  static void Publish(TPublisher<TkuvInCells>& p);

  // The cells in the offered "KuvCells" block, or nil. A block that is not a well-formed cells
  // stream raises the stream read error; the medium is released in every case.
  ComPtr<IUnknown> SetData(const ComPtr<IDataObject>& DataObject) override;
};

// Copies and drags cells as "KuvCells".
class TkuvOutCells : public TkuvOutCustomFormat {
  KUV_CLASS(TkuvOutCells, TkuvOutCustomFormat)
 public:
  explicit TkuvOutCells(TComponent* AOwner);
  static void Publish(TPublisher<TkuvOutCells>& p);

  HRESULT GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                  bool GetHere) override;
};

// Reads a cells stream (as TkuvInCells finds it in the block) into cells; nil when its Guid
// names no known cells. Raises EReadError for anything that is not a TkuvCellsWrapper stream.
ComPtr<IkuvCells> ReadCellsStream(const void* Data, size_t Size);
// The component stream of a wrapper carrying Cells.
void WriteCellsStream(TStream* Stream, const ComPtr<IUnknown>& Cells);

// Component as the text form of its component stream ("object ... end").
String ObjectToText(TComponent* Component);
// Reads the text form into the existing Component, registering its class for the read when
// it is not registered; "Object reference is Nil" for a nil component.
void TextToObject(const String& Text, TComponent* Component);
