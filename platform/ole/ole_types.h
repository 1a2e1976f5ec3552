// The records and constants of OLE data transfer and structured storage: FORMATETC,
// STGMEDIUM, STATSTG, the TYMED, DVASPECT, DATADIR, DROPEFFECT, STGM values and the
// predefined clipboard formats, with the platform's numbers.
//
// FORMATETC keeps the platform's 20-byte layout (its target-device field is the 32-bit
// pointer slot of the platform, always nil here), because the package copies FORMATETCs as
// 20-byte records. STGMEDIUM holds real pointers and has this host's layout.
#pragma once

#include <cstddef>
#include <cstdint>

#include "com/unknown.h"
#include "ole/global_memory.h"
#include "rtl/types.h"
#include "win/wintypes.h"

using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using CLIPFORMAT = uint16_t;
using LONG = int32_t;
using LARGE_INTEGER = int64_t;
using ULARGE_INTEGER = uint64_t;
using HENHMETAFILE = void*;
using HMETAFILEPICT = void*;
// A string name block, as IStorage::CopyTo and OpenStorage take for exclusions.
using SNB = OLECHAR**;

// A device to render for; the package always passes and expects nil.
struct DVTARGETDEVICE {
  DWORD tdSize;
  uint16_t tdDriverNameOffset;
  uint16_t tdDeviceNameOffset;
  uint16_t tdPortNameOffset;
  uint16_t tdExtDevmodeOffset;
  uint8_t tdData[1];
};

// The 32-bit pointer slot that FORMATETC.ptd occupies on the platform. Only nil travels in
// it (no target device), so it reads and compares like a pointer that is always nil; a
// non-zero value is kept as it came, so that a program's odd FORMATETC is passed on intact.
class TargetDeviceSlot {
 public:
  constexpr TargetDeviceSlot() = default;
  constexpr TargetDeviceSlot(std::nullptr_t) {}
  constexpr explicit TargetDeviceSlot(uint32_t raw) : raw_(raw) {}
  constexpr uint32_t Raw() const { return raw_; }
  constexpr explicit operator bool() const { return raw_ != 0; }
  friend constexpr bool operator==(TargetDeviceSlot a, TargetDeviceSlot b) = default;
  friend constexpr bool operator==(TargetDeviceSlot a, std::nullptr_t) { return a.raw_ == 0; }

 private:
  uint32_t raw_ = 0;
};

struct POINTL {
  LONG x = 0;
  LONG y = 0;
};

// Medium types (TYMED).
constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_FILE = 2;
constexpr DWORD TYMED_ISTREAM = 4;
constexpr DWORD TYMED_ISTORAGE = 8;
constexpr DWORD TYMED_GDI = 16;
constexpr DWORD TYMED_MFPICT = 32;
constexpr DWORD TYMED_ENHMF = 64;

// Aspects (DVASPECT).
constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DVASPECT_THUMBNAIL = 2;
constexpr DWORD DVASPECT_ICON = 4;
constexpr DWORD DVASPECT_DOCPRINT = 8;

// Directions of IDataObject::EnumFormatEtc (DATADIR).
constexpr DWORD DATADIR_GET = 1;
constexpr DWORD DATADIR_SET = 2;

// Drop effects (DROPEFFECT).
constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;
constexpr DWORD DROPEFFECT_SCROLL = 0x80000000u;

// Key state bit of the Alt key, which drag and drop adds to the window system's MK_ flags.
constexpr DWORD MK_ALT = 0x0020;

// Predefined clipboard formats.
constexpr CLIPFORMAT CF_TEXT = 1;
constexpr CLIPFORMAT CF_BITMAP = 2;
constexpr CLIPFORMAT CF_METAFILEPICT = 3;
constexpr CLIPFORMAT CF_SYLK = 4;
constexpr CLIPFORMAT CF_DIF = 5;
constexpr CLIPFORMAT CF_TIFF = 6;
constexpr CLIPFORMAT CF_OEMTEXT = 7;
constexpr CLIPFORMAT CF_DIB = 8;
constexpr CLIPFORMAT CF_PALETTE = 9;
constexpr CLIPFORMAT CF_PENDATA = 10;
constexpr CLIPFORMAT CF_RIFF = 11;
constexpr CLIPFORMAT CF_WAVE = 12;
constexpr CLIPFORMAT CF_UNICODETEXT = 13;
constexpr CLIPFORMAT CF_ENHMETAFILE = 14;
constexpr CLIPFORMAT CF_HDROP = 15;
constexpr CLIPFORMAT CF_LOCALE = 16;
constexpr CLIPFORMAT CF_MAX = 17;
constexpr CLIPFORMAT CF_OWNERDISPLAY = 0x0080;
constexpr CLIPFORMAT CF_DSPTEXT = 0x0081;
constexpr CLIPFORMAT CF_DSPBITMAP = 0x0082;
constexpr CLIPFORMAT CF_DSPMETAFILEPICT = 0x0083;
constexpr CLIPFORMAT CF_DSPENHMETAFILE = 0x008E;
constexpr CLIPFORMAT CF_PRIVATEFIRST = 0x0200;
constexpr CLIPFORMAT CF_PRIVATELAST = 0x02FF;
constexpr CLIPFORMAT CF_GDIOBJFIRST = 0x0300;
constexpr CLIPFORMAT CF_GDIOBJLAST = 0x03FF;

// Storage access modes (STGM).
constexpr DWORD STGM_DIRECT = 0x00000000;
constexpr DWORD STGM_TRANSACTED = 0x00010000;
constexpr DWORD STGM_SIMPLE = 0x08000000;
constexpr DWORD STGM_READ = 0x00000000;
constexpr DWORD STGM_WRITE = 0x00000001;
constexpr DWORD STGM_READWRITE = 0x00000002;
constexpr DWORD STGM_SHARE_DENY_NONE = 0x00000040;
constexpr DWORD STGM_SHARE_DENY_READ = 0x00000030;
constexpr DWORD STGM_SHARE_DENY_WRITE = 0x00000020;
constexpr DWORD STGM_SHARE_EXCLUSIVE = 0x00000010;
constexpr DWORD STGM_PRIORITY = 0x00040000;
constexpr DWORD STGM_DELETEONRELEASE = 0x04000000;
constexpr DWORD STGM_NOSCRATCH = 0x00100000;
constexpr DWORD STGM_CREATE = 0x00001000;
constexpr DWORD STGM_CONVERT = 0x00020000;
constexpr DWORD STGM_FAILIFTHERE = 0x00000000;
constexpr DWORD STGM_NOSNAPSHOT = 0x00200000;
constexpr DWORD STGM_DIRECT_SWMR = 0x00400000;

// Commit flags (STGC).
constexpr DWORD STGC_DEFAULT = 0;
constexpr DWORD STGC_OVERWRITE = 1;
constexpr DWORD STGC_ONLYIFCURRENT = 2;
constexpr DWORD STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE = 4;
constexpr DWORD STGC_CONSOLIDATE = 8;

// Element types of STATSTG (STGTY).
constexpr DWORD STGTY_STORAGE = 1;
constexpr DWORD STGTY_STREAM = 2;
constexpr DWORD STGTY_LOCKBYTES = 3;
constexpr DWORD STGTY_PROPERTY = 4;

// Stat flags (STATFLAG).
constexpr DWORD STATFLAG_DEFAULT = 0;
constexpr DWORD STATFLAG_NONAME = 1;
constexpr DWORD STATFLAG_NOOPEN = 2;

// Seek origins (STREAM_SEEK).
constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

// Region lock types (LOCKTYPE).
constexpr DWORD LOCK_WRITE = 1;
constexpr DWORD LOCK_EXCLUSIVE = 2;
constexpr DWORD LOCK_ONLYONCE = 4;

// One format a data object offers or a consumer asks for.
struct FORMATETC {
  CLIPFORMAT cfFormat = 0;      // clipboard format number
  uint16_t padding = 0;         // alignment gap of the platform's layout; always 0
  TargetDeviceSlot ptd;         // target device; nil = none (the package never uses one)
  DWORD dwAspect = 0;           // DVASPECT_ value
  LONG lindex = -1;             // item index; -1 = all of it
  DWORD tymed = 0;              // TYMED_ bits: the media offered or accepted

  friend bool operator==(const FORMATETC&, const FORMATETC&) = default;
};
static_assert(sizeof(FORMATETC) == 20, "FORMATETC must keep the platform's 20-byte layout");

struct IStream;
struct IStorage;

// A medium holding data: the handle or interface named by tymed, and an optional object
// whose Release frees it instead (pUnkForRelease).
struct STGMEDIUM {
  DWORD tymed = TYMED_NULL;
  union {
    HBITMAP hBitmap;
    HMETAFILEPICT hMetaFilePict;
    HENHMETAFILE hEnhMetaFile;
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream* pstm;
    IStorage* pstg;
  };
  IUnknown* pUnkForRelease = nullptr;

  STGMEDIUM() : hGlobal(nullptr) {}
};

// What IStream::Stat, ILockBytes::Stat, IStorage::Stat and IEnumSTATSTG report.
struct STATSTG {
  LPOLESTR pwcsName = nullptr;   // allocated with CoTaskMemAlloc; the caller frees it
  DWORD type = 0;                // STGTY_ value
  ULARGE_INTEGER cbSize = 0;     // stream size in bytes
  FILETIME mtime;
  FILETIME ctime;
  FILETIME atime;
  DWORD grfMode = 0;
  DWORD grfLocksSupported = 0;
  CLSID clsid;
  DWORD grfStateBits = 0;
  DWORD reserved = 0;
};

// Frees what the medium holds, by its type or through pUnkForRelease, and clears it.
void ReleaseStgMedium(STGMEDIUM* medium);

// The task allocator: memory handed between callers and callees (STATSTG names).
void* CoTaskMemAlloc(SIZE_T bytes);
void* CoTaskMemRealloc(void* p, SIZE_T bytes);
void CoTaskMemFree(void* p);
// A copy of a wide string in task memory; nullptr when memory runs out.
LPOLESTR CoTaskMemStrDup(const WideString& s);
