/*
 * Defines the format model: format components that stand for one FORMATETC each and attach
 * themselves to their controller's in or out list, and the user formats that hand conversion to
 * application events. It also provides the non-owning format list, and the per-controller
 * TkuvFormats collection that destroys, copies and streams those formats. Streaming adds a
 * "Default" flag pair, so a form stored with an empty list gets the controller's default formats
 * when loaded at run time. Hooks installed elsewhere look up a controller's formats, name its
 * default format classes and register classes with the IDE. Helpers lock global memory to read
 * incoming media and fill outgoing ones.
 */
#include "transfer/format.h"

#include <memory>
#include <string>

#include "ole/ole2.h"
#include "vcl/filer.h"

// Names in enum order, used when the published enum and set properties are streamed.
const TEnumInfo TkuvDataViewAspectInfo{
    "TkuvDataViewAspect", {"dvaContent", "dvaThumbnail", "dvaIcon", "dvaDocPrint"}};
const TEnumInfo TkuvTypeOfMediumInfo{
    "TkuvTypeOfMedium",
    {"tmMemory", "tmFile", "tmIStream", "tmIStorage", "tmBitmap", "tmMetafile",
     "tmEnhancedMetafile", "tmNull"}};
const TEnumInfo TkuvPasteSpecialFlagInfo{
    "TkuvPasteSpecialFlag", {"psfEnableIcon", "psfPasteOnly", "psfPaste", "psfLinkAnyType"}};

const TIdentMap& StandardFormatNames() {
  // Built on the first call, this map serves both directions of lookup in FormatName and
  // SetFormatName.
  static const TIdentMap names = {
      {CF_TEXT, "CF_TEXT"},
      {CF_BITMAP, "CF_BITMAP"},
      {CF_METAFILEPICT, "CF_METAFILEPICT"},
      {CF_SYLK, "CF_SYLK"},
      {CF_DIF, "CF_DIF"},
      {CF_TIFF, "CF_TIFF"},
      {CF_OEMTEXT, "CF_OEMTEXT"},
      {CF_DIB, "CF_DIB"},
      {CF_PALETTE, "CF_PALETTE"},
      {CF_PENDATA, "CF_PENDATA"},
      {CF_RIFF, "CF_RIFF"},
      {CF_WAVE, "CF_WAVE"},
      {CF_UNICODETEXT, "CF_UNICODETEXT"},
      {CF_ENHMETAFILE, "CF_ENHMETAFILE"},
      {CF_HDROP, "CF_HDROP"},
      {CF_LOCALE, "CF_LOCALE"},
      {CF_MAX, "CF_MAX"},
      {CF_OWNERDISPLAY, "CF_OWNERDISPLAY"},
      {CF_DSPTEXT, "CF_DSPTEXT"},
      {CF_DSPBITMAP, "CF_DSPBITMAP"},
      {CF_DSPMETAFILEPICT, "CF_DSPMETAFILEPICT"},
      {CF_DSPENHMETAFILE, "CF_DSPENHMETAFILE"},
  };
  return names;
}

// ---- TkuvFormat ----

TkuvFormat::TkuvFormat(TComponent* AOwner) : TComponent(AOwner) {}

// Detaching removes the format from its controller's lists, so no list keeps a pointer to it;
// TkuvFormats relies on this when it destroys formats.
TkuvFormat::~TkuvFormat() { SetController(nullptr); }

bool TkuvFormat::ValidFormatEtc(const FORMATETC& FormatEtc) const {
  // Compares only the low 16 bits of the format. The mediums match when they share any TYMED bit,
  // or when both are equal, which covers a value of 0: a format with HGLOBAL and ISTREAM matches a
  // request for ISTREAM alone.
  return FormatEtc.cfFormat == static_cast<CLIPFORMAT>(clipFormat_ & 0xFFFF) &&
         FormatEtc.dwAspect == formatAspect_ &&
         ((FormatEtc.tymed & formatTymed_) != 0 || FormatEtc.tymed == formatTymed_);
}

FORMATETC TkuvFormat::FormatEtc() const {
  FORMATETC result;
  result.cfFormat = static_cast<CLIPFORMAT>(clipFormat_ & 0xFFFF);
  result.ptd = ptd_;
  result.dwAspect = formatAspect_;
  result.lindex = formatIndex_;
  result.tymed = formatTymed_;
  return result;
}

TkuvDirection TkuvFormat::Direction(TClass FormatClass) {
  // Incoming is checked before outgoing; a class derived from neither raises.
  if (FormatClass && FormatClass->InheritsFrom(TkuvInCustomFormat::StaticClass())) return dIn;
  if (FormatClass && FormatClass->InheritsFrom(TkuvOutCustomFormat::StaticClass())) return dOut;
  TransferError(FormatClass ? FormatClass->ClassName() : String());
}

void TkuvFormat::SetController(TComponent* Value) {
  if (Value == controller_) return;
  TkuvFormats* newFormats = nullptr;
  if (Value) {
    // A new controller is checked before the old one is left, so an invalid Value raises and keeps
    // the current attachment; without the hook, every non-nil Value is rejected.
    newFormats = kuvControllerFormats ? kuvControllerFormats(Value) : nullptr;
    if (!newFormats) throw EInvalidCast("Invalid class typecast");
  }
  if (controller_) {
    // Both lists: the destructor detaches too, when the class no longer tells the direction.
    if (TkuvFormats* oldFormats = kuvControllerFormats(controller_)) {
      oldFormats->FormatList(dIn)->Remove(this);
      oldFormats->FormatList(dOut)->Remove(this);
    }
  }
  controller_ = nullptr;
  if (newFormats) {
    // controller_ is set only after Add, so if Direction raises, the format stays detached.
    newFormats->FormatList(Direction())->Add(this);
    controller_ = Value;
  }
}

void TkuvFormat::SetParentComponent(TComponent* Value) {
  // Form loading attaches each streamed format through this call, so formats join their lists in
  // file order, which is their priority.
  SetController(Value);
}

TComponent* TkuvFormat::GetParentComponent() const { return controller_; }

bool TkuvFormat::HasParent() const { return true; }

TkuvDataViewAspect TkuvFormat::Aspect() const { return DvAspectToAspect(formatAspect_); }

void TkuvFormat::SetAspect(TkuvDataViewAspect Value) { formatAspect_ = AspectToDvAspect(Value); }

String TkuvFormat::FormatName() const {
  // A stored name wins; otherwise clipFormat_ 1 gives "CF_TEXT", and a format with no standard
  // name gives an empty string.
  if (!name_.empty()) return name_;
  String standard;
  if (IntToIdent(static_cast<int32_t>(clipFormat_), standard, StandardFormatNames())) return standard;
  return String();
}

void TkuvFormat::SetFormatName(const String& Value) {
  int32_t standard = 0;
  // "CF_TEXT" sets clipFormat_ to 1 and clears the stored name, so FormatName then comes from the
  // table.
  if (IdentToInt(Value, standard, StandardFormatNames())) {
    clipFormat_ = static_cast<UINT>(standard);
    name_.clear();
    return;
  }
  name_ = Value;
  // A format being designed does not register names the user is still typing.
  clipFormat_ = ComponentState().Contains(csDesigning) ? 0 : RegisterClipboardFormatA(Value);
}

TkuvTypeOfMediums TkuvFormat::Mediums() const { return TymedToMediums(formatTymed_); }

void TkuvFormat::SetMediums(TkuvTypeOfMediums Value) { formatTymed_ = MediumsToTymed(Value); }

// ---- TkuvInCustomFormat, TkuvOutCustomFormat ----

TkuvInCustomFormat::TkuvInCustomFormat(TComponent* AOwner) : TkuvFormat(AOwner) {}

TkuvPasteSpecialFlags TkuvInCustomFormat::PasteSpecialFlags() const {
  return OleToPasteSpecialFlags(pasteSpecialFlags_);
}

void TkuvInCustomFormat::SetPasteSpecialFlags(TkuvPasteSpecialFlags Value) {
  pasteSpecialFlags_ = PasteSpecialFlagsToOle(Value);
}

void TkuvInCustomFormat::SetPasteSpecialLinkType(TkuvPasteSpecialLinkTypeRange Value) {
  // Values above 8 raise ERangeError and keep the old value.
  if (Value > 8) throw ERangeError("Range check error");
  pasteSpecialLinkType_ = Value;
}

TkuvOutCustomFormat::TkuvOutCustomFormat(TComponent* AOwner) : TkuvFormat(AOwner) {}

// ---- TkuvInFormat, TkuvOutFormat ----

TkuvInFormat::TkuvInFormat(TComponent* AOwner) : TkuvInCustomFormat(AOwner) {}

void TkuvInFormat::Publish(TPublisher<TkuvInFormat>& p) {
  p.EnumProp("Aspect", &TkuvFormat::Aspect, &TkuvFormat::SetAspect, TkuvDataViewAspectInfo)
      .Default(dvaContent);
  p.StrProp("FormatName", &TkuvFormat::FormatName, &TkuvFormat::SetFormatName).Stored(true);
  p.SetProp("Mediums", &TkuvFormat::Mediums, &TkuvFormat::SetMediums, TkuvTypeOfMediumInfo)
      .Default(TkuvTypeOfMediums{tmMemory});
  p.StrProp("PasteSpecialName", &TkuvInCustomFormat::PasteSpecialName,
            &TkuvInCustomFormat::SetPasteSpecialName);
  p.StrProp("PasteSpecialResult", &TkuvInCustomFormat::PasteSpecialResult,
            &TkuvInCustomFormat::SetPasteSpecialResult);
  p.SetProp("PasteSpecialFlags", &TkuvInCustomFormat::PasteSpecialFlags,
            &TkuvInCustomFormat::SetPasteSpecialFlags, TkuvPasteSpecialFlagInfo);
  // Both the getter and the setter refer to the same event member.
  p.EventProp("OnSetData", &TkuvInFormat::OnSetData, &TkuvInFormat::OnSetData);
}

ComPtr<IUnknown> TkuvInFormat::SetData(const ComPtr<IDataObject>& DataObject) {
  ComPtr<IUnknown> Data;
  // Data stays nil when no handler is set or the handler leaves it unset, and DragDrop then writes
  // nothing.
  if (OnSetData) OnSetData(this, DataObject, Data);
  return Data;
}

TkuvOutFormat::TkuvOutFormat(TComponent* AOwner) : TkuvOutCustomFormat(AOwner) {}

void TkuvOutFormat::Publish(TPublisher<TkuvOutFormat>& p) {
  p.EnumProp("Aspect", &TkuvFormat::Aspect, &TkuvFormat::SetAspect, TkuvDataViewAspectInfo)
      .Default(dvaContent);
  p.StrProp("DisplayStyle", &TkuvOutCustomFormat::DisplayStyle,
            &TkuvOutCustomFormat::SetDisplayStyle);
  p.StrProp("FormatName", &TkuvFormat::FormatName, &TkuvFormat::SetFormatName);
  p.SetProp("Mediums", &TkuvFormat::Mediums, &TkuvFormat::SetMediums, TkuvTypeOfMediumInfo)
      .Default(TkuvTypeOfMediums{tmMemory});
  p.EventProp("OnGetData", &TkuvOutFormat::OnGetData, &TkuvOutFormat::OnGetData);
}

HRESULT TkuvOutFormat::GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc,
                               STGMEDIUM& Medium, bool GetHere) {
  // Without a handler, or when the handler leaves Result unchanged, DV_E_FORMATETC lets the data
  // object try the next matching format.
  HRESULT Result = DV_E_FORMATETC;
  if (OnGetData) OnGetData(this, Data, FormatEtc, Medium, GetHere, Result);
  return Result;
}

// ---- TkuvTagFormat ----

TkuvTagFormat::TkuvTagFormat(TComponent* AOwner) : TkuvFormat(AOwner) {
  // "KUV" is no standard name, so it is stored and registered, except at design time, where
  // clipFormat_ becomes 0.
  SetFormatName("KUV");
  SetMediums({});
}

// ---- TkuvFormatList ----

namespace {
[[noreturn]] void FormatListIndexError(int Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}
}  // namespace

TkuvFormat* TkuvFormatList::GetFormat(int Index) const {
  // Indexes run from 0 to Count-1; anything outside raises the list error.
  if (Index < 0 || Index >= Count()) FormatListIndexError(Index);
  return items_[static_cast<size_t>(Index)];
}

int TkuvFormatList::Add(TkuvFormat* Format) {
  items_.push_back(Format);
  return Count() - 1;
}

void TkuvFormatList::Insert(int Index, TkuvFormat* Format) {
  // Index may equal Count, which appends.
  if (Index < 0 || Index > Count()) FormatListIndexError(Index);
  items_.insert(items_.begin() + Index, Format);
}

void TkuvFormatList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) FormatListIndexError(Index);
  items_.erase(items_.begin() + Index);
}

int TkuvFormatList::Remove(TkuvFormat* Format) {
  // Only the first occurrence goes; a format listed twice keeps its later entry.
  int index = IndexOf(Format);
  if (index >= 0) Delete(index);
  return index;
}

int TkuvFormatList::IndexOf(const TkuvFormat* Format) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<size_t>(i)] == Format) return i;
  return -1;
}

// ---- TkuvFormats ----

TkuvFormats::TkuvFormats(TComponent* Controller) : controller_(Controller) {
  lists_[dIn] = new TkuvFormatList;
  lists_[dOut] = new TkuvFormatList;
}

TkuvFormats::~TkuvFormats() {
  // A format removes itself from its list when destroyed.
  for (TkuvFormatList* list : lists_) {
    // Deleting a format normally removes it from this list through SetController. The check
    // removes it by hand when it did not, so the loop always ends; working from the end keeps each
    // removal cheap.
    while (list->Count() > 0) {
      TkuvFormat* format = list->GetFormat(list->Count() - 1);
      delete format;
      if (list->Count() > 0 && list->GetFormat(list->Count() - 1) == format)
        list->Delete(list->Count() - 1);
    }
  }
  delete lists_[dIn];
  delete lists_[dOut];
}

TkuvFormatList* TkuvFormats::FormatList(TkuvDirection Direction) const { return lists_[Direction]; }

void TkuvFormats::Assign(TPersistent* Source) {
  auto* source = dynamic_cast<TkuvFormats*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  // Assigning to itself would destroy the very formats it copies from, so it returns early.
  if (source == this) return;
  for (TkuvDirection direction : {dIn, dOut}) {
    TkuvFormatList* list = lists_[direction];
    while (list->Count() > 0) {
      TkuvFormat* format = list->GetFormat(0);
      delete format;
      // The same guard as in the destructor, applied at the front of the list.
      if (list->Count() > 0 && list->GetFormat(0) == format) list->Delete(0);
    }
    const TkuvFormatList* from = source->lists_[direction];
    for (int i = 0; i < from->Count(); ++i) {
      // New formats copy only the class, owned by and attached to this controller in source order,
      // so priority carries over and every property is at its default.
      TComponent* created = from->GetFormat(i)->ClassType()->CreateComponent(controller_);
      auto* format = static_cast<TkuvFormat*>(created);
      format->SetController(controller_);
    }
  }
}

bool TkuvFormats::DefaultNeeded() const {
  return lists_[dIn]->Count() == 0 || lists_[dOut]->Count() == 0;
}

void TkuvFormats::DefineProperties(TFiler* Filer) {
  TPersistent::DefineProperties(Filer);
  bool store = DefaultNeeded();
  if (auto* ancestor = dynamic_cast<TkuvFormats*>(Filer->Ancestor()))
    store = store != ancestor->DefaultNeeded();
  Filer->DefineProperty(
      "Default", [this](TReader* reader) { ReadDefault(reader); },
      [this](TWriter* writer) { WriteDefault(writer); }, store);
}

void TkuvFormats::WriteDefault(TWriter* Writer) {
  Writer->WriteListBegin();
  // Writes two flags in the order dIn, dOut, which ReadDefault reads back by index: an empty in
  // list with two out formats writes true, false, and loading creates default in formats only.
  Writer->WriteBoolean(lists_[dIn]->Count() == 0);
  Writer->WriteBoolean(lists_[dOut]->Count() == 0);
  Writer->WriteListEnd();
}

void TkuvFormats::ReadDefault(TReader* Reader) {
  Reader->ReadListBegin();
  int index = 0;
  while (!Reader->EndOfList()) {
    bool empty = Reader->ReadBoolean();
    // Extra entries beyond dOut are ignored. Defaults are created only at run time, so the
    // designer neither shows nor stores them.
    if (empty && index <= dOut && controller_ &&
        !controller_->ComponentState().Contains(csDesigning))
      CreateDefaultFormats(static_cast<TkuvDirection>(index));
    ++index;
  }
  Reader->ReadListEnd();
}

void TkuvFormats::CreateDefaultFormats(TkuvDirection Direction) {
  // Without the hook, no default formats are created.
  if (!kuvDefaultFormatClasses) return;
  for (TClass formatClass : kuvDefaultFormatClasses(controller_, Direction)) {
    auto* format = static_cast<TkuvFormat*>(formatClass->CreateComponent(controller_));
    format->SetController(controller_);
  }
}

// ---- registry ----

TkuvRFProc kuvRFProc;
// Both hooks stay nil until the controller unit installs them.
TkuvControllerFormatsFunc kuvControllerFormats = nullptr;
TkuvDefaultFormatClassesFunc kuvDefaultFormatClasses = nullptr;

void RegisterFormats(const std::vector<TClass>& FormatClasses) {
  if (!kuvRFProc) TransferError("kuvRFProc");
  kuvRFProc(FormatClasses);
}

ComPtr<IUnknown> TkuvInCustomFormat::ReadGlobalData(const ComPtr<IDataObject>& DataObject,
                                                    const TGlobalReader& Read) {
  return ReadGlobalData(DataObject, FormatEtc(), Read);
}

ComPtr<IUnknown> TkuvInCustomFormat::ReadGlobalData(const ComPtr<IDataObject>& DataObject, FORMATETC fe,
                                                    const TGlobalReader& Read) {
  ComPtr<IUnknown> data;
  if (!DataObject) return data;
  // The format is asked for before GetData, so a data object that lacks it costs no transfer.
  if (FAILED(DataObject->QueryGetData(&fe))) return data;
  STGMEDIUM medium;
  if (FAILED(DataObject->GetData(&fe, &medium))) return data;
  // Only global memory is read; any other medium is released unread.
  void* p = medium.tymed == TYMED_HGLOBAL ? GlobalLock(medium.hGlobal) : nullptr;
  if (!p) {
    // The medium is released even when locking fails or the medium is not global memory.
    ReleaseStgMedium(&medium);
    return data;
  }
  try {
    // GlobalSize can exceed the data that was written, so Read gets the whole block size.
    data = Read(p, GlobalSize(medium.hGlobal));
  } catch (...) {
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    throw;
  }
  GlobalUnlock(medium.hGlobal);
  ReleaseStgMedium(&medium);
  return data;
}

void TkuvOutCustomFormat::WriteGlobalData(STGMEDIUM& Medium, bool GetHere, size_t NewSize,
                                          const TGlobalWriter& Fill) {
  HGLOBAL block = nullptr;
  // With GetHere, the caller's handle in Medium is filled and no block is allocated.
  if (!GetHere) {
    block = GlobalAlloc(GMEM_MOVEABLE, NewSize);
    // An allocation failure raises before Medium is changed.
    if (!block) throw EOutOfMemory("Out of memory");
    Medium.hGlobal = block;
    Medium.tymed = TYMED_HGLOBAL;
  }
  try {
    void* p = GlobalLock(Medium.hGlobal);
    if (!p) throw EOutOfMemory("Out of memory");
    try {
      // A new block may be larger than asked for; only the caller's own block counts whole.
      Fill(p, GetHere ? GlobalSize(Medium.hGlobal) : NewSize);
    } catch (...) {
      GlobalUnlock(Medium.hGlobal);
      throw;
    }
    GlobalUnlock(Medium.hGlobal);
  } catch (...) {
    // Only a block allocated here is freed; a medium supplied by the caller is left as it was
    // passed.
    if (block) {
      GlobalFree(block);
      Medium.hGlobal = nullptr;
      Medium.tymed = TYMED_NULL;
    }
    throw;
  }
}
