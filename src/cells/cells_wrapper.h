// The carrier component of the private cells format: a cells object written and read as one
// root component of the platform's component stream.
#pragma once

#include <memory>

#include "vcl/graphics.h"

#include "cells/cells.h"
#include "rtl/classes.h"
#include "vcl/component.h"

// Lives for one write or one read. Writing, it holds the caller's cells and owns nothing;
// reading, it creates the cells object, which the caller keeps alive through GetCells.
class TkuvCellsWrapper : public TComponent {
  KUV_CLASS(TkuvCellsWrapper, TComponent)
 public:
  explicit TkuvCellsWrapper(TComponent* AOwner);
  ~TkuvCellsWrapper() override;
  static void Publish(TPublisher<TkuvCellsWrapper>& p);

  // Takes Source as the cells to write; EIntfCastError when it is no cells object.
  void AssignCells(const ComPtr<IUnknown>& Source);
  ComPtr<IkuvCells> GetCells() const { return FCells; }

  Integer ColCount() const { return FColCount; }
  void SetColCount(Integer Value) { FColCount = Value; }
  Integer RowCount() const { return FRowCount; }
  void SetRowCount(Integer Value) { FRowCount = Value; }
  // The registry form of the GUID of the richest interface the carried cells support.
  String Guid() const;
  // Chooses the class of the cells to create from one of the three GUIDs; others choose none.
  void SetGuid(const String& Value);
  // The carried cells' font while writing; the font of the cells being read while reading.
  TFont* Font() const;
  void SetFont(TFont* Value);
  bool IsFontStored() const { return static_cast<bool>(FColumnar); }

  void DefineProperties(TFiler* Filer) override;

 protected:
  // Keeps the reader at hand while reading, so that the counts can be checked against the
  // bytes left before a table is allocated for them.
  void ReadState(TReader* Reader) override;

 private:

  void ReadCells(TStream* Stream);
  void WriteCells(TStream* Stream);
  void ReadAlignments(TReader* Reader);
  void WriteAlignments(TWriter* Writer);
  void ReadWidths(TReader* Reader);
  void WriteWidths(TWriter* Writer);
  void ReadTitles(TReader* Reader);
  void WriteTitles(TWriter* Writer);

  Integer FColCount = 0;
  Integer FRowCount = 0;
  TkuvCells* FCellsObject = nullptr;
  ComPtr<IkuvCells> FCells;
  ComPtr<IkuvColumnarCells> FColumnar;
  ComPtr<IkuvHeadedCells> FHeaded;
  TReader* FReader = nullptr;
  // Takes the font properties of a stream whose cells have no font (damaged or unknown data).
  std::unique_ptr<TFont> FScratchFont;
};
