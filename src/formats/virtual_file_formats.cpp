#include "formats/virtual_file_formats.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "cells/cells_stream.h"
#include "ole/global_memory.h"
#include "ole/hglobal_lockbytes.h"
#include "ole/ole_stream.h"
#include "ole/storage.h"
#include "rtl/exceptions.h"
#include "rtl/guid.h"
#include "rtl/sysutils.h"
#include "shell/file_group.h"
#include "win/file_time.h"

namespace {

const char* const SFileTooBig = "File too big";

constexpr Integer kFileContentsColumns = 14;
// STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE: the scratch compound file a storage
// is copied into.
constexpr DWORD kScratchStorageMode = 0x1012;

enum : Integer {
  colName,
  colContents,
  colClsid,
  colSizeX,
  colSizeY,
  colPointX,
  colPointY,
  colAttributes,
  colCreationTime,
  colAccessTime,
  colWriteTime,
  colSizeHigh,
  colSizeLow,
  colLinkUI
};

[[noreturn]] void FileTooBig() { TransferError(SFileTooBig); }

// Releases a medium when the block that obtained it ends, thrown out of or not.
class TMediumGuard {
 public:
  explicit TMediumGuard(STGMEDIUM& medium) : medium_(medium) {}
  ~TMediumGuard() { ReleaseStgMedium(&medium_); }
  TMediumGuard(const TMediumGuard&) = delete;
  TMediumGuard& operator=(const TMediumGuard&) = delete;

 private:
  STGMEDIUM& medium_;
};

// Keeps a global block locked while it is read.
class TGlobalLock {
 public:
  explicit TGlobalLock(HGLOBAL block) : block_(block), p_(GlobalLock(block)) {}
  ~TGlobalLock() {
    if (p_) GlobalUnlock(block_);
  }
  TGlobalLock(const TGlobalLock&) = delete;
  TGlobalLock& operator=(const TGlobalLock&) = delete;
  const unsigned char* Bytes() const { return static_cast<const unsigned char*>(p_); }

 private:
  HGLOBAL block_;
  void* p_;
};

// The text of N bytes as the cells carry contents: hexadecimal through a memory stream.
String BytesAsText(const void* bytes, size_t n) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes, static_cast<int64_t>(n));
  return StreamToText(&stream, 0);
}

// The whole of an OLE stream from position 0, at most kuvMaxFileContentsSize bytes: a
// stream names no size of its own that could be trusted, so it is read until it ends.
String StreamContentsAsText(IStream* stream) {
  TOleStream source(stream);
  source.SetPosition(0);
  TMemoryStream copy;
  std::vector<char> buffer(64 * 1024);
  while (true) {
    const int32_t n = source.Read(buffer.data(), static_cast<int32_t>(buffer.size()));
    if (n <= 0) break;
    if (static_cast<uint64_t>(copy.Size()) + static_cast<uint64_t>(n) > kuvMaxFileContentsSize) FileTooBig();
    copy.WriteBuffer(buffer.data(), n);
  }
  return StreamToText(&copy, 0);
}

// The compound file image of a copy of Storage, made in a scratch compound file on global
// memory; every call is checked.
String StorageImageAsText(IStorage* storage) {
  ComPtr<ILockBytes> bytes;
  OleCheck(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put()));
  ComPtr<IStorage> scratch;
  OleCheck(StgCreateDocfileOnILockBytes(bytes.get(), kScratchStorageMode, 0, scratch.Put()));
  OleCheck(storage->CopyTo(0, nullptr, nullptr, scratch.get()));
  OleCheck(scratch->Commit(STGC_DEFAULT));
  HGLOBAL block = nullptr;
  OleCheck(GetHGlobalFromILockBytes(bytes.get(), &block));
  const size_t size = GlobalSize(block);
  if (size > kuvMaxFileContentsSize) FileTooBig();
  TGlobalLock lock(block);
  if (!lock.Bytes() && size) OleCheck(E_OUTOFMEMORY);
  return BytesAsText(lock.Bytes(), size);
}

// Descriptor I of a group block of Size bytes whose count was checked against Size.
FILEDESCRIPTORA DescriptorAt(const unsigned char* block, size_t i) {
  FILEDESCRIPTORA d;
  std::memcpy(&d, block + offsetof(FILEGROUPDESCRIPTORA, fgd) + i * sizeof(FILEDESCRIPTORA), sizeof d);
  return d;
}

// A file time as a cell: the date-time, or Unassigned for a time no DOS stamp holds.
Variant FileTimeCell(const FILETIME& t) {
  TDateTime value;
  return TryFileTimeToDateTime(t, value) ? Variant::Date(value) : Variant();
}

// Row I of the table from descriptor D.
void FillDescriptorRow(TkuvCells& cells, Integer row, const FILEDESCRIPTORA& d) {
  const size_t nameLength = strnlen(d.cFileName, sizeof d.cFileName);
  cells.MoveValue(colName, row, Variant(String(d.cFileName, nameLength)));
  if (d.dwFlags & FD_CLSID) cells.MoveValue(colClsid, row, Variant(GUIDToString(d.clsid)));
  if (d.dwFlags & FD_SIZEPOINT) {
    cells.MoveValue(colSizeX, row, Variant(int32_t{d.sizel.cx}));
    cells.MoveValue(colSizeY, row, Variant(int32_t{d.sizel.cy}));
    cells.MoveValue(colPointX, row, Variant(int32_t{d.pointl.x}));
    cells.MoveValue(colPointY, row, Variant(int32_t{d.pointl.y}));
  }
  if (d.dwFlags & FD_ATTRIBUTES)
    cells.MoveValue(colAttributes, row, Variant(static_cast<int32_t>(d.dwFileAttributes)));
  if (d.dwFlags & FD_CREATETIME) cells.MoveValue(colCreationTime, row, FileTimeCell(d.ftCreationTime));
  if (d.dwFlags & FD_ACCESSTIME) cells.MoveValue(colAccessTime, row, FileTimeCell(d.ftLastAccessTime));
  if (d.dwFlags & FD_WRITESTIME) cells.MoveValue(colWriteTime, row, FileTimeCell(d.ftLastWriteTime));
  if (d.dwFlags & FD_FILESIZE) {
    if (d.nFileSizeHigh != 0 || d.nFileSizeLow > kuvMaxFileContentsSize) FileTooBig();
    cells.MoveValue(colSizeHigh, row, Variant(static_cast<int32_t>(d.nFileSizeHigh)));
    cells.MoveValue(colSizeLow, row, Variant(static_cast<int32_t>(d.nFileSizeLow)));
  }
  cells.MoveValue(colLinkUI, row, Variant((d.dwFlags & FD_LINKUI) != 0));
}

}  // namespace

bool TryFileTimeToDateTime(const FILETIME& FileTime, TDateTime& Value) {
  FILETIME local;
  WORD fatDate = 0, fatTime = 0;
  if (!FileTimeToLocalFileTime(&FileTime, &local) || !FileTimeToDosDateTime(&local, &fatDate, &fatTime))
    return false;
  Value = FileDateToDateTime(static_cast<Integer>(static_cast<uint32_t>(fatDate) << 16 | fatTime));
  return true;
}

TDateTime FileTimeToDateTime(const FILETIME& FileTime) {
  TDateTime value;
  if (!TryFileTimeToDateTime(FileTime, value))
    throw EConvertError("File time out of the range of DOS file stamps (1980 to 2107)");
  return value;
}

// TkuvInFileContents

TkuvInFileContents::TkuvInFileContents(TComponent* AOwner)
    : TkuvInCustomFormat(AOwner), FContentsFormat(RegisterClipboardFormatA(CFSTR_FILECONTENTS)) {
  SetFormatName(CFSTR_FILEDESCRIPTORA);
  SetPasteSpecialName("File Contents");
  SetPasteSpecialResult("file contents");
}

ComPtr<IUnknown> TkuvInFileContents::SetData(const ComPtr<IDataObject>& DataObject) {
  TkuvCells* cells = nullptr;
  ComPtr<IUnknown> data = ReadGlobalData(DataObject, [this, &cells](const void* p, size_t size) {
    // The count is the block's to state, and the block must hold what it states.
    if (size < offsetof(FILEGROUPDESCRIPTORA, fgd))
      TransferError(Format("damaged file group descriptor: %d bytes, expected at least 4",
                           {static_cast<int64_t>(size)}), this);
    const auto* block = static_cast<const unsigned char*>(p);
    UINT count;
    std::memcpy(&count, block, sizeof count);
    const uint64_t needed = offsetof(FILEGROUPDESCRIPTORA, fgd) + uint64_t{count} * sizeof(FILEDESCRIPTORA);
    if (needed > size)
      TransferError(Format("damaged file group descriptor: %d files need %d bytes, the block has %d",
                           {static_cast<int64_t>(count), static_cast<int64_t>(needed), static_cast<int64_t>(size)}),
                    this);
    cells = new TkuvCells(kFileContentsColumns, static_cast<Integer>(count));
    ComPtr<IUnknown> table(cells->AsUnknown());
    for (UINT i = 0; i < count; ++i) FillDescriptorRow(*cells, static_cast<Integer>(i), DescriptorAt(block, i));
    return table;
  });
  // The descriptor block is released before the contents are fetched.
  if (!cells) return data;
  for (Integer row = 0; row < cells->RowCount(); ++row) FetchContents(DataObject.get(), *cells, row);
  cells->SetProperty("CompName", Variant(Name()));
  return data;
}

void TkuvInFileContents::FetchContents(IDataObject* DataObject, TkuvCells& Cells, Integer Row) {
  FORMATETC fe = MakeFormatEtc(static_cast<CLIPFORMAT>(FContentsFormat), TYMED_ISTREAM, Row);
  STGMEDIUM medium;
  if (SUCCEEDED(DataObject->QueryGetData(&fe)) && SUCCEEDED(DataObject->GetData(&fe, &medium))) {
    TMediumGuard release(medium);
    if (medium.tymed == TYMED_ISTREAM && medium.pstm) {
      Cells.MoveValue(colContents, Row, Variant(StreamContentsAsText(medium.pstm)));
      return;
    }
  }
  fe.tymed = TYMED_HGLOBAL;
  if (SUCCEEDED(DataObject->GetData(&fe, &medium))) {
    TMediumGuard release(medium);
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
      TGlobalLock lock(medium.hGlobal);
      const size_t size = GlobalSize(medium.hGlobal);
      if (lock.Bytes() || size == 0) {
        // The descriptor's size when it gave one (a block may be larger than its file).
        const Variant& stated = Cells.ValueRef(colSizeLow, Row);
        size_t n = stated.IsEmpty() ? size : std::min(size, static_cast<size_t>(stated.AsInteger()));
        if (n > kuvMaxFileContentsSize) FileTooBig();
        Cells.MoveValue(colContents, Row, Variant(BytesAsText(lock.Bytes(), n)));
        return;
      }
    }
  }
  fe.tymed = TYMED_ISTORAGE;
  if (SUCCEEDED(DataObject->GetData(&fe, &medium))) {
    TMediumGuard release(medium);
    if (medium.tymed == TYMED_ISTORAGE && medium.pstg)
      Cells.MoveValue(colContents, Row, Variant(StorageImageAsText(medium.pstg)));
  }
}

// TkuvInOEMessage

TkuvInOEMessage::TkuvInOEMessage(TComponent* AOwner) : TkuvInCustomFormat(AOwner) {
  SetFormatName("Internet Message (rfc822/rfc1522)");
  SetPasteSpecialName("Internet Message");
  SetPasteSpecialResult("Internet message");
}

ComPtr<IUnknown> TkuvInOEMessage::SetData(const ComPtr<IDataObject>& DataObject) {
  return ReadGlobalData(DataObject, [this](const void* p, size_t size) {
    auto* cells = new TkuvCells(1, 1);
    ComPtr<IUnknown> data(cells->AsUnknown());
    cells->MoveValue(0, 0, Variant(String(static_cast<const char*>(p), size)));
    cells->SetProperty("CompName", Variant(Name()));
    return data;
  });
}
