// Virtual-file formats: files that another program offers without a file on disk (mail
// attachments) as a file group, and a whole mail message, both pasted as cells.
#pragma once

#include "cells/cells.h"
#include "com/unknown.h"
#include "rtl/types.h"
#include "transfer/format.h"
#include "win/wintypes.h"

// Contents larger than this (0x0FFFFFFF bytes) are refused with "File too big".
constexpr uint64_t kuvMaxFileContentsSize = 0x0FFFFFFF;

// The local date-time of a UTC file time, to the two seconds of a DOS file stamp. False,
// Value untouched, for a time such a stamp cannot hold: before 1980, after 2107, or zero.
bool TryFileTimeToDateTime(const FILETIME& FileTime, TDateTime& Value);
// The same; EConvertError for a time such a stamp cannot hold.
TDateTime FileTimeToDateTime(const FILETIME& FileTime);

// Pastes and drops a file group ("FileGroupDescriptor" with "FileContents"): one row per
// file, 14 columns: the name, the contents as hexadecimal text, then the descriptor's clsid,
// icon size (cx, cy), position (x, y), attributes, creation, access and write times, size
// (high, low), each filled only when its flag says it is valid, and whether the target should
// show the link interface. Nothing is written to disk.
class TkuvInFileContents : public TkuvInCustomFormat {
  KUV_CLASS(TkuvInFileContents, TkuvInCustomFormat)
 public:
  explicit TkuvInFileContents(TComponent* AOwner);

  // The file group as cells named after this format in "CompName", or nil when the object
  // offers no descriptors. EkuvError "File too big" for a file of more than 0x0FFFFFFF bytes,
  // and for a descriptor block whose count runs past its end.
  ComPtr<IUnknown> SetData(const ComPtr<IDataObject>& DataObject) override;

  // The "FileContents" clipboard format, registered when the format is constructed.
  UINT ContentsFormat() const { return FContentsFormat; }

 private:
  // Column 1 of Row: the contents of file Row, in the first medium the object hands out
  // (a stream, global memory, a storage); left empty when none is offered.
  void FetchContents(IDataObject* DataObject, TkuvCells& Cells, Integer Row);

  UINT FContentsFormat;
};

// Pastes and drops a mail message ("Internet Message (rfc822/rfc1522)"): the whole block,
// zero bytes included, as the one string of a 1 x 1 table.
class TkuvInOEMessage : public TkuvInCustomFormat {
  KUV_CLASS(TkuvInOEMessage, TkuvInCustomFormat)
 public:
  explicit TkuvInOEMessage(TComponent* AOwner);

  ComPtr<IUnknown> SetData(const ComPtr<IDataObject>& DataObject) override;
};
