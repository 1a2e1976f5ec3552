/*
 * Moves file lists through CF_HDROP and offers a preferred drop effect. TkuvInHDrop turns a
 * dropped HDROP into one-column cells, one file per row, with "FilePath" set to 0. TkuvOutHDrop
 * reads the column that "FilePath" names and builds a DROPFILES block of zero-terminated 8-bit
 * names; GetIntProperty is the shared lookup of that property. TkuvOutPreferredEffect gives its
 * stored DWORD. Both outgoing formats check the FORMATETC, refuse a caller's block that is too
 * small, and then write through WriteGlobalData.
 */
#include "formats/file_list_formats.h"

#include <cstring>
#include <vector>

#include "ole/global_memory.h"
#include "ole/ole_errors.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/sysutils.h"
#include "shell/drop_files.h"
#include "shell/file_paths.h"

const TEnumInfo TkuvDropEffectInfo{"TkuvDropEffect", {"deNone", "deCopy", "deMove", "deLink"}};

namespace {

const char* const SPropertyNotFound = "Property \"%s\" not found";

// The cell's text up to its first zero character. A wide string is converted without
// look-alike letters: a name that the page cannot hold gives the empty name, which names no
// file, instead of another file's name.
String CellName(const Variant& Value) {
  String name;
  if (Value.VType() == varOleStr) {
    bool lost = false;
    name = WideToAnsiEx(VarToWideStr(Value), CP_ACP, WC_NO_BEST_FIT_CHARS, '?', &lost);
    if (lost) name.clear();
  } else {
    name = VarToStr(Value);
  }
  // A zero inside the text would end this name early inside the DROPFILES list, so the name is cut
  // there.
  const size_t nul = name.find('\0');
  if (nul != String::npos) name.resize(nul);
  return name;
}

}  // namespace

Integer GetIntProperty(TComponent* Format, IkuvPropCells* Cells, const String& Name, bool Required) {
  const Variant value = Cells->GetProperty(Name);
  // Empty and null both count as missing. When the property is not required, -1 comes back, which
  // is no column index.
  if (VarIsEmpty(value) || VarIsNull(value)) {
    if (!Required) return -1;
    TransferError(::Format(SPropertyNotFound, {Name}), Format);
  }
  return VarAsInteger(value);
}

// TkuvInHDrop

TkuvInHDrop::TkuvInHDrop(TComponent* AOwner) : TkuvInCustomFormat(AOwner) {
  SetFormatName("CF_HDROP");
  SetPasteSpecialName("File Name(s)");
  SetPasteSpecialResult("file name(s)");
}

void TkuvInHDrop::Publish(TPublisher<TkuvInHDrop>& p) {
  p.BoolProp("ShortNames", &TkuvInHDrop::ShortNames, &TkuvInHDrop::SetShortNames).Default(false);
}

ComPtr<IUnknown> TkuvInHDrop::SetData(const ComPtr<IDataObject>& DataObject) {
  ComPtr<IUnknown> data;
  if (!DataObject) return data;
  FORMATETC fe = FormatEtc();
  // The short-name aspect is tried first; a source that does not offer it is asked with the
  // format's own aspect instead.
  if (ShortNames()) {
    fe.dwAspect = DVASPECT_SHORTNAME;
    if (FAILED(DataObject->QueryGetData(&fe))) fe.dwAspect = FormatAspect();
  }
  if (FAILED(DataObject->QueryGetData(&fe))) return data;
  STGMEDIUM medium;
  if (FAILED(DataObject->GetData(&fe, &medium))) return data;
  try {
    // Only an HGLOBAL medium is read as an HDROP. Any other medium gives a count of 0 and a nil
    // result, and the medium is still released below.
    HDROP drop = medium.tymed == TYMED_HGLOBAL ? medium.hGlobal : nullptr;
    const UINT count = drop ? DragQueryFileA(drop, kDragQueryFileCount, nullptr, 0) : 0;
    // The count must fit the Integer row count; a count of zero gives nil.
    if (count > 0 && count <= static_cast<UINT>(INT32_MAX)) {
      auto* cells = new TkuvCells(1, static_cast<Integer>(count));
      // The cells are held by a ComPtr before the loop, so they are released if a later call
      // throws.
      ComPtr<IUnknown> result(cells->AsUnknown());
      std::vector<char> buffer(MAX_PATH);
      std::vector<char16_t> wide(MAX_PATH);
      for (UINT i = 0; i < count; ++i) {
        // The returned length leaves out the terminator. A 300-character name, for example, grows
        // the buffer to 301.
        const UINT length = DragQueryFileA(drop, i, nullptr, 0);
        if (length >= buffer.size()) buffer.resize(length + 1);
        DragQueryFileA(drop, i, buffer.data(), static_cast<UINT>(buffer.size()));
        String name(buffer.data());
        // The 8-bit name must be the file's own name, not the page's look-alike of it: a name
        // the page cannot hold leaves its cell empty, and the other names are still pasted.
        const UINT wideLength = DragQueryFileW(drop, i, nullptr, 0);
        if (wideLength >= wide.size()) wide.resize(wideLength + 1);
        DragQueryFileW(drop, i, wide.data(), static_cast<UINT>(wide.size()));
        // The 8-bit name, widened back, must equal the wide name. Otherwise the cell gets an empty
        // name.
        if (AnsiToWide(name) != WideString(wide.data())) name.clear();
        cells->MoveValue(0, static_cast<Integer>(i), Variant(name));
      }
      cells->SetProperty("CompName", Variant(Name()));
      // Column 0 holds the paths; TkuvOutHDrop reads this property to find them.
      cells->SetProperty("FilePath", Variant(Integer{0}));
      data = result;
    }
  } catch (...) {
    // The medium is released on the throwing path and after a normal end, once in each case.
    ReleaseStgMedium(&medium);
    throw;
  }
  ReleaseStgMedium(&medium);
  return data;
}

// TkuvOutHDrop

TkuvOutHDrop::TkuvOutHDrop(TComponent* AOwner) : TkuvOutCustomFormat(AOwner) {
  SetFormatName("CF_HDROP");
  SetDisplayStyle("Text");
}

bool TkuvOutHDrop::ValidFormatEtc(const FORMATETC& FormatEtc) const {
  FORMATETC fe = FormatEtc;
  // The short-name aspect is mapped to the format's own aspect, so the base test accepts it.
  if (fe.dwAspect == DVASPECT_SHORTNAME) fe.dwAspect = FormatAspect();
  return TkuvOutCustomFormat::ValidFormatEtc(fe);
}

std::string TkuvOutHDrop::FileList(IkuvPropCells* Cells, bool Short) {
  const Integer col = GetIntProperty(this, Cells, "FilePath", true);
  // The DROPFILES header is zeroed, and only its first DWORD, the offset of the names, is set. Its
  // wide flag stays 0, so the names are 8-bit.
  std::string block(sizeof(DROPFILES), '\0');
  const DWORD first = sizeof(DROPFILES);
  std::memcpy(block.data(), &first, 4);
  const Integer rows = Cells->RowCount();
  for (Integer row = 0; row < rows; ++row) {
    const Variant value = Cells->GetValue(col, row);
    String name;
    if (Short) {
      const String path = CellName(value);
      // The size query counts the terminator, and a successful second call returns the length
      // without it. For example, needed 12 and got 11 keeps 11 characters; any other result
      // empties the name, and the full name is used instead.
      const DWORD needed = GetShortPathNameA(path.c_str(), nullptr, 0);
      if (needed > 0) {
        name.resize(needed);
        const DWORD got = GetShortPathNameA(path.c_str(), name.data(), needed);
        name.resize(got < needed ? got : 0);
      }
    }
    if (name.empty()) name = CellName(value);
    // An empty name would end the list here and lose every later name; a name the page
    // cannot hold is left out the same way.
    if (name.empty()) continue;
    block += name;
    block += '\0';
  }
  // This zero, after the last name's own terminator, ends the list.
  block += '\0';
  return block;
}

HRESULT TkuvOutHDrop::GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                              bool GetHere) {
  if (!ValidFormatEtc(FormatEtc)) return DV_E_FORMATETC;
  ComPtr<IkuvPropCells> cells = InterfaceCast<IkuvPropCells>(Data);
  if (!cells) RaiseIntfCastError();
  // Short names are chosen by the aspect the caller asked for.
  const std::string block = FileList(cells.get(), FormatEtc.dwAspect == DVASPECT_SHORTNAME);
  // A list cut short would lack its terminator and name other files than the ones given.
  if (GetHere && GlobalSize(Medium.hGlobal) < block.size()) return DV_E_STGMEDIUM;
  WriteGlobalData(Medium, GetHere, block.size(),
                  [&](void* p, size_t) { std::memcpy(p, block.data(), block.size()); });
  return S_OK;
}

// TkuvOutPreferredEffect

TkuvOutPreferredEffect::TkuvOutPreferredEffect(TComponent* AOwner) : TkuvOutCustomFormat(AOwner) {
  SetFormatName("Preferred DropEffect");
}

void TkuvOutPreferredEffect::Publish(TPublisher<TkuvOutPreferredEffect>& p) {
  p.EnumProp("DropEffect", &TkuvOutPreferredEffect::DropEffect, &TkuvOutPreferredEffect::SetDropEffect,
             TkuvDropEffectInfo)
      .Default(deLink);
}

TkuvDropEffect TkuvOutPreferredEffect::DropEffect() const {
  // FEffect may hold any DWORD through SetEffect. For example, 3 (copy or move) reads as deNone,
  // while Effect() still returns 3.
  switch (FEffect) {
    case DROPEFFECT_COPY: return deCopy;
    case DROPEFFECT_MOVE: return deMove;
    case DROPEFFECT_LINK: return deLink;
    default: return deNone;
  }
}

void TkuvOutPreferredEffect::SetDropEffect(TkuvDropEffect Value) { FEffect = DropEffectToOle(Value); }

HRESULT TkuvOutPreferredEffect::GetData(const ComPtr<IUnknown>&, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                                        bool GetHere) {
  if (!ValidFormatEtc(FormatEtc)) return DV_E_FORMATETC;
  // The value is always exactly one 4-byte DWORD.
  if (GetHere && GlobalSize(Medium.hGlobal) < sizeof(DWORD)) return DV_E_STGMEDIUM;
  WriteGlobalData(Medium, GetHere, sizeof(DWORD), [&](void* p, size_t) { std::memcpy(p, &FEffect, sizeof(DWORD)); });
  return S_OK;
}
