/*
 * Carries cells through the clipboard as the component stream of one TkuvCellsWrapper. On paste,
 * TkuvInCells takes the bytes of the offered block, checks that the stream starts with a wrapper,
 * and reads it into a fresh wrapper that yields the cells. On copy, TkuvOutCells writes a wrapper
 * carrying the data. When it is not given a medium, the stream goes straight into a new movable
 * global block (TGlobalBlockStream). Otherwise it goes into a memory stream that is then copied
 * into the medium. Text conversions of component streams share the same reading and writing calls.
 */
#include "cells/cells_format.h"

#include <algorithm>
#include <cstring>

#include "ole/global_memory.h"
#include "rtl/exceptions.h"
#include "rtl/sysutils.h"
#include "vcl/filer.h"

namespace {

constexpr char kCellsFormatName[] = "KuvCells";
constexpr char kWrapperClassName[] = "TkuvCellsWrapper";

// The class named at the start of a component stream: signature, no prefix (a root is written
// without one), then the class name as a short string. Outside bytes never get to choose which
// class the reader creates: anything but a wrapper is refused before reading.
void CheckWrapperStream(const uint8_t* p, size_t size) {
  // With the 16-character class name, a valid head is "TPF0", the length byte 16, then the name:
  // at least 21 bytes. The name is compared without regard to case.
  const size_t nameLength = std::strlen(kWrapperClassName);
  if (size < 5 || std::memcmp(p, "TPF0", 4) != 0) throw EReadError("Invalid stream format: signature is not TPF0");
  if (p[4] != nameLength || size < 5 + nameLength ||
      !SameText(String(reinterpret_cast<const char*>(p + 5), nameLength), kWrapperClassName))
    throw EReadError("Invalid stream format: a cells stream holds a TkuvCellsWrapper");
}

// A stream writing into a movable block of global memory of exactly the bytes written, which
// grows in place as it is written (large blocks are remapped, not copied). The block is freed
// with the stream unless it was handed on with Detach.
class TGlobalBlockStream : public TStream {
 public:
  TGlobalBlockStream() : block_(GlobalAlloc(GMEM_MOVEABLE, 0)) {
    if (!block_) throw EOutOfMemory("Out of memory");
  }
  ~TGlobalBlockStream() override {
    if (block_) GlobalFree(block_);
  }
  int32_t Read(void* buffer, int32_t count) override {
    // Returns no more than the bytes between the position and the end, and 0 when the position
    // lies at or past the end or count is negative.
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), size_ - std::min(pos_, size_));
    if (n) std::memcpy(buffer, static_cast<const char*>(GlobalLock(block_)) + pos_, n);
    GlobalUnlock(block_);
    pos_ += n;
    return static_cast<int32_t>(n);
  }
  int32_t Write(const void* buffer, int32_t count) override {
    if (count <= 0) return 0;
    const size_t end = pos_ + static_cast<size_t>(count);
    // The block only ever grows. A write inside the bytes already written keeps its size and
    // overwrites them in place.
    if (end > size_) {
      if (!GlobalReAlloc(block_, end, GMEM_MOVEABLE)) throw EOutOfMemory("Out of memory");
      size_ = end;
    }
    std::memcpy(static_cast<char*>(GlobalLock(block_)) + pos_, buffer, static_cast<size_t>(count));
    GlobalUnlock(block_);
    pos_ = end;
    return count;
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? static_cast<int64_t>(pos_)
                                                                         : static_cast<int64_t>(size_);
    // A position below zero becomes 0. A position past the end is kept; Read there returns 0, and
    // the next Write grows the block up to it.
    pos_ = static_cast<size_t>(std::max<int64_t>(base + offset, 0));
    return static_cast<int64_t>(pos_);
  }
  int64_t Size() override { return static_cast<int64_t>(size_); }
  // From here on the caller owns the block, and the destructor frees nothing.
  HGLOBAL Detach() {
    HGLOBAL block = block_;
    block_ = nullptr;
    return block;
  }

 private:
  HGLOBAL block_;
  size_t size_ = 0;
  size_t pos_ = 0;
};

}  // namespace

ComPtr<IkuvCells> ReadCellsStream(const void* Data, size_t Size) {
  // The check comes before any reading, so the reader never creates a class named by the data
  // unless it is the wrapper.
  CheckWrapperStream(static_cast<const uint8_t*>(Data), Size);
  TMemoryStream stream;
  stream.WriteBuffer(Data, static_cast<int64_t>(Size));
  stream.SetPosition(0);
  // The class is registered so the reader can find the wrapper class by the name in the stream.
  RegisterClass<TkuvCellsWrapper>();
  std::unique_ptr<TkuvCellsWrapper> wrapper(new TkuvCellsWrapper(nullptr));
  ReadComponent(&stream, wrapper.get());
  // The wrapper is freed on return; the cells outlive it through their reference count.
  return wrapper->GetCells();
}

void WriteCellsStream(TStream* Stream, const ComPtr<IUnknown>& Cells) {
  std::unique_ptr<TkuvCellsWrapper> wrapper(new TkuvCellsWrapper(nullptr));
  wrapper->AssignCells(Cells);
  WriteComponent(Stream, wrapper.get());
}

// TkuvInCells

TkuvInCells::TkuvInCells(TComponent* AOwner) : TkuvInCustomFormat(AOwner) {
  SetFormatName(kCellsFormatName);
  SetPasteSpecialName("Cells");
  SetPasteSpecialResult("tabular cells");
}

void TkuvInCells::Publish(TPublisher<TkuvInCells>& p) {
  p.StrProp("FormatName", &TkuvInCells::FormatName, &TkuvInCells::SetFormatName).Stored(true);
  p.StrProp("PasteSpecialName", &TkuvInCells::PasteSpecialName, &TkuvInCells::SetPasteSpecialName);
  p.StrProp("PasteSpecialResult", &TkuvInCells::PasteSpecialResult, &TkuvInCells::SetPasteSpecialResult);
  p.SetProp("PasteSpecialFlags", &TkuvInCells::PasteSpecialFlags, &TkuvInCells::SetPasteSpecialFlags,
            TkuvPasteSpecialFlagInfo);
}

ComPtr<IUnknown> TkuvInCells::SetData(const ComPtr<IDataObject>& DataObject) {
  return ReadGlobalData(DataObject, [this](const void* p, size_t size) {
    ComPtr<IkuvCells> cells = ReadCellsStream(p, size);
    // Only cells that take properties get the component's name; bare cells come back unnamed.
    if (ComPtr<IkuvPropCells> props = cells.As<IkuvPropCells>()) props->SetProperty("CompName", Variant(Name()));
    return cells.As<IUnknown>();
  });
}

// TkuvOutCells

TkuvOutCells::TkuvOutCells(TComponent* AOwner) : TkuvOutCustomFormat(AOwner) { SetFormatName(kCellsFormatName); }

void TkuvOutCells::Publish(TPublisher<TkuvOutCells>& p) {
  p.StrProp("FormatName", &TkuvOutCells::FormatName, &TkuvOutCells::SetFormatName).Stored(true);
}

HRESULT TkuvOutCells::GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                              bool GetHere) {
  if (!ValidFormatEtc(FormatEtc)) return DV_E_FORMATETC;
  auto write = [&](TStream* stream) {
    std::unique_ptr<TkuvCellsWrapper> wrapper(new TkuvCellsWrapper(this));
    wrapper->AssignCells(Data);
    WriteComponent(stream, wrapper.get());
  };
  // Without GetHere the medium gets a new block, and no second copy is made.
  if (!GetHere) {
    // Streamed straight into the block that is handed out.
    TGlobalBlockStream stream;
    write(&stream);
    Medium.hGlobal = stream.Detach();
    Medium.tymed = TYMED_HGLOBAL;
    return S_OK;
  }
  TMemoryStream stream;
  write(&stream);
  const size_t streamSize = static_cast<size_t>(stream.Size());
  // With GetHere the bytes go into the caller's block, and no more than that block's size is
  // copied.
  WriteGlobalData(Medium, GetHere, streamSize, [&](void* p, size_t size) {
    std::memcpy(p, stream.Memory(), std::min(size, streamSize));
  });
  return S_OK;
}

// Text conversions

String ObjectToText(TComponent* Component) {
  TMemoryStream binary;
  WriteComponent(&binary, Component);
  binary.SetPosition(0);
  TMemoryStream text;
  ObjectBinaryToText(&binary, &text);
  return String(static_cast<const char*>(text.Memory()), static_cast<size_t>(text.Size()));
}

void TextToObject(const String& Text, TComponent* Component) {
  // The text is turned into a binary component stream and then read into the existing component.
  if (!Component) TransferError("Object reference is Nil", nullptr);
  TMemoryStream text;
  text.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
  text.SetPosition(0);
  TMemoryStream binary;
  ObjectTextToBinary(&text, &binary);
  binary.SetPosition(0);
  TClass cls = Component->ClassType();
  const bool registered = GetClass(cls->ClassName()) != nullptr;
  // The class is registered only for this read. It is unregistered on success and on failure
  // alike, so the registry is left as it was found.
  if (!registered) RegisterClass(cls);
  try {
    ReadComponent(&binary, Component);
  } catch (...) {
    if (!registered) UnRegisterClass(cls);
    throw;
  }
  if (!registered) UnRegisterClass(cls);
}
