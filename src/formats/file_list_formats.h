// File-list formats: lists of files exchanged with the shell and other programs as CF_HDROP
// (a DROPFILES block), and the preferred drop effect offered beside them. A file list travels
// as cells with one path per row in the column named by the property "FilePath".
#pragma once

#include "cells/cells.h"
#include "com/unknown.h"
#include "transfer/format.h"

extern const TEnumInfo TkuvDropEffectInfo;

// The integer cells property Name of Cells. An empty property gives -1 when not Required and
// raises EkuvError "Property "Name" not found" (through TransferError with Format) when
// Required.
Integer GetIntProperty(TComponent* Format, IkuvPropCells* Cells, const String& Name, bool Required);

// Pastes and drops CF_HDROP: one row per file, its full path in column 0 ("FilePath" = 0).
// Names that the ANSI code page cannot hold are refused with EkuvError rather than replaced
// by look-alike letters that could name another file.
class TkuvInHDrop : public TkuvInCustomFormat {
  KUV_CLASS(TkuvInHDrop, TkuvInCustomFormat)
 public:
  explicit TkuvInHDrop(TComponent* AOwner);
  static void Publish(TPublisher<TkuvInHDrop>& p);

  // The dropped files as cells named after this format in "CompName", or nil when the source
  // offers no file list or an empty one.
  ComPtr<IUnknown> SetData(const ComPtr<IDataObject>& DataObject) override;

  // Ask the source for the short-name form of the list first.
  bool ShortNames() const { return FShortNames; }
  void SetShortNames(bool Value) { FShortNames = Value; }

 private:
  bool FShortNames = false;
};

// Copies and drags the "FilePath" column of cells as CF_HDROP with 8-bit names; asked with
// the short-name aspect, it gives the short form of each existing file. Empty names are
// skipped (in the list an empty name would end it).
class TkuvOutHDrop : public TkuvOutCustomFormat {
  KUV_CLASS(TkuvOutHDrop, TkuvOutCustomFormat)
 public:
  explicit TkuvOutHDrop(TComponent* AOwner);

  // The base test, with the short-name aspect taken for the format's own.
  bool ValidFormatEtc(const FORMATETC& FormatEtc) const override;
  // DV_E_STGMEDIUM when the caller's block cannot hold the whole list.
  HRESULT GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                  bool GetHere) override;

  // The DROPFILES block for the files of Cells (short names when Short).
  std::string FileList(IkuvPropCells* Cells, bool Short);
};

// Offers "Preferred DropEffect": the effect that the shell should perform with the data, as a
// 4-byte DROPEFFECT value (link unless set otherwise).
class TkuvOutPreferredEffect : public TkuvOutCustomFormat {
  KUV_CLASS(TkuvOutPreferredEffect, TkuvOutCustomFormat)
 public:
  explicit TkuvOutPreferredEffect(TComponent* AOwner);
  static void Publish(TPublisher<TkuvOutPreferredEffect>& p);

  HRESULT GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                  bool GetHere) override;

  // 1, 2 and 4 read as deCopy, deMove and deLink, anything else as deNone.
  TkuvDropEffect DropEffect() const;
  void SetDropEffect(TkuvDropEffect Value);
  DWORD Effect() const { return FEffect; }
  void SetEffect(DWORD Value) { FEffect = Value; }

 private:
  DWORD FEffect = DROPEFFECT_LINK;
};
