// The enumerations that every part of the package shares: transfer kinds and directions, and
// the format attributes with their mapping to the OLE values (DVASPECT, TYMED, DROPEFFECT and
// the Paste Special flags). Sets are bit sets in declaration order, as the form file stores them.
#pragma once

#include <cstdint>

#include "ole/ole2.h"
#include "ole/paste_special.h"
#include "vcl/typinfo.h"

// The four transfer kinds: paste from the clipboard, drop onto the control, copy to the
// clipboard, drag out of the control.
enum TkuvKind : uint8_t { kPaste, kTarget, kCopy, kSource };
using TkuvInKind = TkuvKind;   // kPaste..kTarget
using TkuvOutKind = TkuvKind;  // kCopy..kSource

enum TkuvDirection : uint8_t { dIn, dOut };

constexpr TkuvDirection KindDirection(TkuvKind kind) { return kind <= kTarget ? dIn : dOut; }

enum TkuvDataViewAspect : uint8_t { dvaContent, dvaThumbnail, dvaIcon, dvaDocPrint };

enum TkuvTypeOfMedium : uint8_t {
  tmMemory,
  tmFile,
  tmIStream,
  tmIStorage,
  tmBitmap,
  tmMetafile,
  tmEnhancedMetafile,
  tmNull
};

enum TkuvDropEffect : uint8_t { deNone, deCopy, deMove, deLink };

enum TkuvPasteSpecialFlag : uint8_t { psfEnableIcon, psfPasteOnly, psfPaste, psfLinkAnyType };

// The link-type slot of an incoming format in the Paste Special dialog, 0..8 (0 = none).
using TkuvPasteSpecialLinkTypeRange = uint8_t;

using TkuvTypeOfMediums = TSet<TkuvTypeOfMedium>;
using TkuvPasteSpecialFlags = TSet<TkuvPasteSpecialFlag>;

// DVASPECT for an aspect and back: 1, 2 and 4 read as themselves, any other value as
// dvaDocPrint.
DWORD AspectToDvAspect(TkuvDataViewAspect aspect);
TkuvDataViewAspect DvAspectToAspect(DWORD dvAspect);

// The TYMED bit mask of a set of mediums (tmNull adds nothing) and the set a mask reads as:
// bits 0..6 give tmMemory..tmEnhancedMetafile; a mask of 0 reads as [tmNull], other masks
// without any of those bits as the empty set.
DWORD MediumsToTymed(TkuvTypeOfMediums mediums);
TkuvTypeOfMediums TymedToMediums(DWORD tymed);

// OLEUIPASTE flags of a set (psfPasteOnly adds nothing) and the set a DWORD reads as; 0 reads
// as [psfPasteOnly].
DWORD PasteSpecialFlagsToOle(TkuvPasteSpecialFlags flags);
TkuvPasteSpecialFlags OleToPasteSpecialFlags(DWORD flags);

// DROPEFFECT of a drop effect and back.
DWORD DropEffectToOle(TkuvDropEffect effect);
TkuvDropEffect OleToDropEffect(DWORD effect);
