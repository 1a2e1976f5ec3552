// The spreadsheet formats: BIFF5 and BIFF8 workbooks in compound files in global memory,
// read into cells ("Biff5", "Biff8") and written from cells ("Biff8").
#pragma once

#include "cells/cells.h"
#include "formats/biff_writer.h"
#include "transfer/format.h"

// Reads the first worksheet of the workbook stream FStreamName of the offered compound file.
class TkuvInBiff : public TkuvInCustomFormat {
  KUV_CLASS(TkuvInBiff, TkuvInCustomFormat)
 public:
  explicit TkuvInBiff(TComponent* AOwner);

  ComPtr<IUnknown> SetData(const ComPtr<IDataObject>& DataObject) override;
  // The workbook stream's first worksheet as cells, or nil.
  virtual ComPtr<IUnknown> Parse(IStream* Stream);

 protected:
  String FStreamName;
};

// BIFF5 workbooks: stream "Book".
class TkuvInBiff5 : public TkuvInBiff {
  KUV_CLASS(TkuvInBiff5, TkuvInBiff)
 public:
  explicit TkuvInBiff5(TComponent* AOwner);
};

// BIFF8 workbooks: stream "Workbook".
class TkuvInBiff8 : public TkuvInBiff {
  KUV_CLASS(TkuvInBiff8, TkuvInBiff)
 public:
  explicit TkuvInBiff8(TComponent* AOwner);
};

// Offers cells as a one-sheet BIFF8 workbook in a compound file.
class TkuvOutBiff8 : public TkuvOutCustomFormat {
  KUV_CLASS(TkuvOutBiff8, TkuvOutCustomFormat)
 public:
  explicit TkuvOutBiff8(TComponent* AOwner);
  static void Publish(TPublisher<TkuvOutBiff8>& p);

  HRESULT GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                  bool GetHere) override;
  // Writes the bare workbook stream (no compound file) for Cells at Stream's position.
  void SaveToStream(TStream* Stream, const ComPtr<IkuvCells>& Cells);

  bool CopyAlignment() const { return FCopyAlignment; }
  void SetCopyAlignment(bool Value) { FCopyAlignment = Value; }
  bool CopyFont() const { return FCopyFont; }
  void SetCopyFont(bool Value) { FCopyFont = Value; }

 private:
  bool FCopyAlignment = false;
  bool FCopyFont = false;
};
