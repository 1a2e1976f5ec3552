/*
 * Moves spreadsheet cells through OLE data transfer as BIFF workbooks held in compound files in
 * global memory. On the way in, SetData fetches the offered global-memory block, opens it as a
 * read-only storage, opens the stream named by FStreamName and hands it to Parse, which runs the
 * BIFF parser. The two reading classes differ only in that stream name and the names they
 * register. On the way out, GetData builds a compound file on a global-memory block, creates a
 * "Workbook" stream and has SaveToStream write the workbook with the published options.
 */
#include "formats/biff_formats.h"

#include "formats/biff_parser.h"
#include "ole/global_memory.h"
#include "ole/ole_stream.h"
#include "ole/storage.h"
#include "rtl/codepage.h"

namespace {

// Both modes ask for exclusive sharing; the create mode also replaces any storage or stream of the
// same name.
constexpr DWORD kReadMode = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kCreateMode = STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE;

}  // namespace

TkuvInBiff::TkuvInBiff(TComponent* AOwner) : TkuvInCustomFormat(AOwner) {}

ComPtr<IUnknown> TkuvInBiff::SetData(const ComPtr<IDataObject>& DataObject) {
  ComPtr<IUnknown> Data;
  FORMATETC fe = FormatEtc();
  // Returning the empty Data here tells the caller nothing was read; no medium exists yet, so
  // nothing is released.
  if (!DataObject || FAILED(DataObject->QueryGetData(&fe))) return Data;
  STGMEDIUM medium;
  if (FAILED(DataObject->GetData(&fe, &medium))) return Data;
  try {
    // A program that answers with another medium than asked has nothing to read here.
    if (medium.tymed == TYMED_HGLOBAL) {
      ComPtr<ILockBytes> bytes;
      // Passing 0 leaves the block owned by the medium, so ReleaseStgMedium below frees it.
      OleCheck(CreateILockBytesOnHGlobal(medium.hGlobal, 0, bytes.Put()));
      ComPtr<IStorage> storage;
      OleCheck(StgOpenStorageOnILockBytes(bytes.get(), nullptr, kReadMode, nullptr, 0,
                                          storage.Put()));
      ComPtr<IStream> stream;
      WideString name = AnsiToWide(FStreamName);
      OleCheck(storage->OpenStream(name.c_str(), nullptr, kReadMode, 0, stream.Put()));
      // Parse is virtual, so a subclass can read the opened stream its own way.
      Data = Parse(stream.get());
      // Only a result that offers IkuvPropCells is given the component's name as CompName.
      if (ComPtr<IkuvPropCells> cells = Data.As<IkuvPropCells>())
        cells->SetProperty("CompName", Variant(Name()));
    }
  } catch (...) {
    // The medium is released exactly once on each path, and the failure is passed on unchanged.
    ReleaseStgMedium(&medium);
    throw;
  }
  ReleaseStgMedium(&medium);
  return Data;
}

ComPtr<IUnknown> TkuvInBiff::Parse(IStream* Stream) {
  ComPtr<IUnknown> Data;
  TkuvBiffParser parser(Stream);
  parser.ReadCells(Data);
  return Data;
}

TkuvInBiff5::TkuvInBiff5(TComponent* AOwner) : TkuvInBiff(AOwner) {
  SetFormatName("Biff5");
  SetPasteSpecialName("Biff5");
  SetPasteSpecialResult("MS Excel 5.0 Format");
  // Set before any SetData call, which opens the stream by this name.
  FStreamName = "Book";
}

TkuvInBiff8::TkuvInBiff8(TComponent* AOwner) : TkuvInBiff(AOwner) {
  SetFormatName("Biff8");
  SetPasteSpecialName("Biff8");
  SetPasteSpecialResult("MS Excel 97 Format");
  FStreamName = "Workbook";
}

TkuvOutBiff8::TkuvOutBiff8(TComponent* AOwner) : TkuvOutCustomFormat(AOwner) {
  SetFormatName("Biff8");
  SetDisplayStyle("Biff8");
}

// The published defaults match the fields' initial values; DisplayStyle goes through the base
// class's accessors.
void TkuvOutBiff8::Publish(TPublisher<TkuvOutBiff8>& p) {
  p.BoolProp("CopyAlignment", &TkuvOutBiff8::CopyAlignment, &TkuvOutBiff8::SetCopyAlignment)
      .Default(false);
  p.BoolProp("CopyFont", &TkuvOutBiff8::CopyFont, &TkuvOutBiff8::SetCopyFont).Default(false);
  p.StrProp("DisplayStyle", &TkuvOutCustomFormat::DisplayStyle,
            &TkuvOutCustomFormat::SetDisplayStyle);
}

void TkuvOutBiff8::SaveToStream(TStream* Stream, const ComPtr<IkuvCells>& Cells) {
  TkuvBiffWriterOptions options;
  options.DisplayStyle = DisplayStyle();
  options.CopyAlignment = FCopyAlignment;
  options.CopyFont = FCopyFont;
  options.Component = this;
  TkuvBiffWriter(Stream, options, Cells).WriteWorkbook();
}

HRESULT TkuvOutBiff8::GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc,
                              STGMEDIUM& Medium, bool GetHere) {
  // An unoffered format gets DV_E_FORMATETC before Medium is touched.
  if (!ValidFormatEtc(FormatEtc)) return DV_E_FORMATETC;
  ComPtr<IkuvCells> cells = InterfaceCast<IkuvCells>(Data);
  if (!cells) RaiseIntfCastError();
  // With GetHere the compound file is built in the caller's block; otherwise a null handle makes
  // the lock-bytes object allocate a new one.
  HGLOBAL mem = GetHere ? Medium.hGlobal : nullptr;
  try {
    ComPtr<ILockBytes> bytes;
    OleCheck(CreateILockBytesOnHGlobal(mem, 0, bytes.Put()));
    // A block the lock-bytes object allocated is ours to free if anything below fails.
    if (!GetHere) OleCheck(GetHGlobalFromILockBytes(bytes.get(), &mem));
    {
      ComPtr<IStorage> storage;
      OleCheck(StgCreateDocfileOnILockBytes(bytes.get(), kCreateMode, 0, storage.Put()));
      ComPtr<IStream> stream;
      OleCheck(storage->CreateStream(u"Workbook", kCreateMode, 0, 0, stream.Put()));
      // The workbook is written into its stream as it is made, not copied there whole.
      TOleStream workbook(stream.get());
      SaveToStream(&workbook, cells);
      // Releasing the stream and the storage completes the compound file.
    }
    OleCheck(GetHGlobalFromILockBytes(bytes.get(), &mem));
    Medium.hGlobal = mem;
    // With GetHere the caller's tymed stays as it was.
    if (!GetHere) Medium.tymed = TYMED_HGLOBAL;
  } catch (...) {
    // Only a block allocated here is freed; the caller's block is left to the caller.
    if (!GetHere && mem) GlobalFree(mem);
    throw;
  }
  return S_OK;
}
