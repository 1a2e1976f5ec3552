// The OLE interfaces of data transfer and structured storage, in the platform's slot order
// and with the platform's interface ids.
#pragma once

#include "com/unknown.h"
#include "ole/ole_types.h"

// Forward declarations are enough because IDataObject takes these only by pointer.
struct IAdviseSink;
struct IEnumSTATDATA;

// Enumerates the FORMATETCs that IDataObject::EnumFormatEtc hands out; Next, Skip and Reset move
// one cursor, and Clone copies it together with its position.
struct IEnumFORMATETC : IUnknown {
  using InterfaceParent = IUnknown;
  // The id a caller passes to QueryInterface to ask an object for this interface.
  static constexpr TGUID IID = MakeGUID("{00000103-0000-0000-C000-000000000046}");

  // Copies up to Count entries into Elements; S_OK when all Count were copied, else S_FALSE.
  virtual HRESULT Next(ULONG count, FORMATETC* elements, ULONG* fetched) = 0;
  // Moves the cursor past Count entries without copying them.
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC** enumerator) = 0;

 protected:
  // Protected, so code cannot delete an object through an interface pointer; lifetime runs through
  // IUnknown's reference count.
  ~IEnumFORMATETC() = default;
};

struct IDataObject : IUnknown {
  using InterfaceParent = IUnknown;
  static constexpr TGUID IID = MakeGUID("{0000010E-0000-0000-C000-000000000046}");

  // Renders the format into a new medium the caller releases.
  virtual HRESULT GetData(const FORMATETC* format, STGMEDIUM* medium) = 0;
  // Renders the format into the medium the caller supplies.
  virtual HRESULT GetDataHere(const FORMATETC* format, STGMEDIUM* medium) = 0;
  // S_OK when GetData would succeed for this format; the paste dialog counts only S_OK as offered.
  virtual HRESULT QueryGetData(const FORMATETC* format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(const FORMATETC* format, FORMATETC* canonical) = 0;
  // Stores data; with Release true the object owns the medium afterwards.
  virtual HRESULT SetData(const FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
  // Direction is DATADIR_GET for formats that can be read, or DATADIR_SET for formats SetData
  // accepts.
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) = 0;
  // Connection receives the token that DUnadvise takes to stop the notifications.
  virtual HRESULT DAdvise(const FORMATETC* format, DWORD advf, IAdviseSink* sink,
                          DWORD* connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA** enumerator) = 0;

 protected:
  ~IDataObject() = default;
};

struct IDropSource : IUnknown {
  using InterfaceParent = IUnknown;
  static constexpr TGUID IID = MakeGUID("{00000121-0000-0000-C000-000000000046}");

  // S_OK to go on, DRAGDROP_S_DROP to drop, DRAGDROP_S_CANCEL to cancel.
  virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keyState) = 0;
  // S_OK when the source set the cursor, DRAGDROP_S_USEDEFAULTCURSORS otherwise.
  virtual HRESULT GiveFeedback(DWORD effect) = 0;

 protected:
  ~IDropSource() = default;
};

// A drag runs DragEnter, any number of DragOver calls, then DragLeave or Drop; only DragEnter and
// Drop get the data object.
struct IDropTarget : IUnknown {
  using InterfaceParent = IUnknown;
  static constexpr TGUID IID = MakeGUID("{00000122-0000-0000-C000-000000000046}");

  // Points are in screen coordinates; Effect comes in as the allowed effects and goes back
  // as the effect the target would perform.
  virtual HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;
  virtual HRESULT DragOver(DWORD keyState, POINTL pt, DWORD* effect) = 0;
  virtual HRESULT DragLeave() = 0;
  virtual HRESULT Drop(IDataObject* data, DWORD keyState, POINTL pt, DWORD* effect) = 0;

 protected:
  ~IDropTarget() = default;
};

struct ISequentialStream : IUnknown {
  using InterfaceParent = IUnknown;
  static constexpr TGUID IID = MakeGUID("{0C733A30-2A1C-11CE-ADE5-00AA0044773D}");

  // Read receives the number of bytes actually read, which can be less than Count at the end of
  // the stream.
  virtual HRESULT Read(void* buffer, ULONG count, ULONG* read) = 0;
  virtual HRESULT Write(const void* buffer, ULONG count, ULONG* written) = 0;

 protected:
  ~ISequentialStream() = default;
};

// As a subtype of ISequentialStream, Read and Write keep the first slots after IUnknown, and Seek
// follows them.
struct IStream : ISequentialStream {
  using InterfaceParent = ISequentialStream;
  static constexpr TGUID IID = MakeGUID("{0000000C-0000-0000-C000-000000000046}");

  // Origin is a STREAM_SEEK_ value; Move is signed, so seeks backwards from the current position
  // or the end are negative.
  virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
  virtual HRESULT CopyTo(IStream* dest, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                         ULARGE_INTEGER* written) = 0;
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
  // With STATFLAG_NONAME the name is left unfilled, so the caller has nothing to free with
  // CoTaskMemFree.
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
  virtual HRESULT Clone(IStream** stream) = 0;

 protected:
  ~IStream() = default;
};

// Enumerates a storage's elements, as IStorage::EnumElements returns them; each STATSTG name is
// the caller's to free.
struct IEnumSTATSTG : IUnknown {
  using InterfaceParent = IUnknown;
  static constexpr TGUID IID = MakeGUID("{0000000D-0000-0000-C000-000000000046}");

  virtual HRESULT Next(ULONG count, STATSTG* elements, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumSTATSTG** enumerator) = 0;

 protected:
  ~IEnumSTATSTG() = default;
};

struct IStorage : IUnknown {
  using InterfaceParent = IUnknown;
  static constexpr TGUID IID = MakeGUID("{0000000B-0000-0000-C000-000000000046}");

  // Mode combines STGM_ access, sharing and creation bits.
  virtual HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                               IStream** stream) = 0;
  virtual HRESULT OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD reserved2,
                             IStream** stream) = 0;
  virtual HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD reserved1, DWORD reserved2,
                                IStorage** storage) = 0;
  virtual HRESULT OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude,
                              DWORD reserved, IStorage** storage) = 0;
  // ::IID names the global type, because inside this struct IID is the static interface-id member.
  virtual HRESULT CopyTo(DWORD excludeCount, const ::IID* excludeIids, SNB excludeNames,
                         IStorage* dest) = 0;
  virtual HRESULT MoveElementTo(LPCOLESTR name, IStorage* dest, LPCOLESTR newName,
                                DWORD flags) = 0;
  // Flags are STGC_ values; in transacted mode changes stay invisible until Commit, and Revert
  // discards them.
  virtual HRESULT Commit(DWORD flags) = 0;
  virtual HRESULT Revert() = 0;
  virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                               IEnumSTATSTG** enumerator) = 0;
  virtual HRESULT DestroyElement(LPCOLESTR name) = 0;
  virtual HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) = 0;
  virtual HRESULT SetElementTimes(LPCOLESTR name, const FILETIME* created,
                                  const FILETIME* accessed, const FILETIME* modified) = 0;
  virtual HRESULT SetClass(const CLSID& clsid) = 0;
  virtual HRESULT SetStateBits(DWORD bits, DWORD mask) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

 protected:
  ~IStorage() = default;
};

// The byte array beneath a storage, read and written at absolute offsets rather than through a
// seek position.
struct ILockBytes : IUnknown {
  using InterfaceParent = IUnknown;
  static constexpr TGUID IID = MakeGUID("{0000000A-0000-0000-C000-000000000046}");

  virtual HRESULT ReadAt(ULARGE_INTEGER offset, void* buffer, ULONG count, ULONG* read) = 0;
  virtual HRESULT WriteAt(ULARGE_INTEGER offset, const void* buffer, ULONG count,
                          ULONG* written) = 0;
  virtual HRESULT Flush() = 0;
  virtual HRESULT SetSize(ULARGE_INTEGER size) = 0;
  virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
  virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD lockType) = 0;
  virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;

 protected:
  ~ILockBytes() = default;
};

// The task allocator: blocks from its Alloc go back through its Free, and STATSTG names are among
// them.
struct IMalloc : IUnknown {
  using InterfaceParent = IUnknown;
  static constexpr TGUID IID = MakeGUID("{00000002-0000-0000-C000-000000000046}");

  virtual void* Alloc(SIZE_T bytes) = 0;
  virtual void* Realloc(void* p, SIZE_T bytes) = 0;
  virtual void Free(void* p) = 0;
  // The block's size; (SIZE_T)-1 when it is not this allocator's.
  virtual SIZE_T GetSize(void* p) = 0;
  // 1 when this allocator gave out P, 0 when not, -1 when it cannot tell.
  virtual int DidAlloc(void* p) = 0;
  virtual void HeapMinimize() = 0;

 protected:
  ~IMalloc() = default;
};

// The process's task allocator (the one behind CoTaskMemAlloc).
HRESULT CoGetMalloc(DWORD context, IMalloc** malloc);
