/*
 * Converts the package's aspect, medium, Paste Special flag and drop effect values to OLE DWORD
 * constants and back. Each direction is its own free function, and sets go either through their
 * integer bit form or through one test per flag.
 */
#include "transfer/format_types.h"

#include "ole/ole2.h"

DWORD AspectToDvAspect(TkuvDataViewAspect aspect) {
  switch (aspect) {
    case dvaContent: return DVASPECT_CONTENT;
    case dvaThumbnail: return DVASPECT_THUMBNAIL;
    case dvaIcon: return DVASPECT_ICON;
    case dvaDocPrint: break;
  }
  // dvaDocPrint, and any enum value outside the listed cases, falls through to DVASPECT_DOCPRINT.
  return DVASPECT_DOCPRINT;
}

TkuvDataViewAspect DvAspectToAspect(DWORD dvAspect) {
  switch (dvAspect) {
    case DVASPECT_CONTENT: return dvaContent;
    case DVASPECT_THUMBNAIL: return dvaThumbnail;
    case DVASPECT_ICON: return dvaIcon;
    default: return dvaDocPrint;
  }
}

// tmNull is bit 7 of the set, so the mask drops it: [tmMemory, tmNull] is 0x81, and 0x81 & 0x7F
// gives 1.
DWORD MediumsToTymed(TkuvTypeOfMediums mediums) {
  // tmMemory..tmEnhancedMetafile are the TYMED bits 0..6 in order.
  return mediums.ToInt() & 0x7F;
}

TkuvTypeOfMediums TymedToMediums(DWORD tymed) {
  if ((tymed & 0x7F) != 0) return TkuvTypeOfMediums::FromInt(tymed & 0x7F);
  return tymed == TYMED_NULL ? TkuvTypeOfMediums{tmNull} : TkuvTypeOfMediums{};
}

DWORD PasteSpecialFlagsToOle(TkuvPasteSpecialFlags flags) {
  DWORD result = 0;
  if (flags.Contains(psfEnableIcon)) result |= OLEUIPASTE_ENABLEICON;
  if (flags.Contains(psfPaste)) result |= OLEUIPASTE_PASTE;
  if (flags.Contains(psfLinkAnyType)) result |= OLEUIPASTE_LINKANYTYPE;
  return result;
}

TkuvPasteSpecialFlags OleToPasteSpecialFlags(DWORD flags) {
  // Without this early return a zero would read as the empty set, because none of the bit tests
  // below would match it.
  if (flags == OLEUIPASTE_PASTEONLY) return {psfPasteOnly};
  TkuvPasteSpecialFlags result;
  if (flags & OLEUIPASTE_ENABLEICON) result.Include(psfEnableIcon);
  if (flags & OLEUIPASTE_PASTE) result.Include(psfPaste);
  if (flags & OLEUIPASTE_LINKANYTYPE) result.Include(psfLinkAnyType);
  return result;
}

DWORD DropEffectToOle(TkuvDropEffect effect) {
  switch (effect) {
    case deCopy: return DROPEFFECT_COPY;
    case deMove: return DROPEFFECT_MOVE;
    case deLink: return DROPEFFECT_LINK;
    case deNone: break;
  }
  return DROPEFFECT_NONE;
}

TkuvDropEffect OleToDropEffect(DWORD effect) {
  // Move wins over copy, and copy wins over link, so DROPEFFECT_COPY | DROPEFFECT_MOVE reads as
  // deMove.
  if (effect & DROPEFFECT_MOVE) return deMove;
  if (effect & DROPEFFECT_COPY) return deCopy;
  if (effect & DROPEFFECT_LINK) return deLink;
  return deNone;
}
