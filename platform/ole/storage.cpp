/*
 * Implements compound-file storages and streams over an ILockBytes, keeping the whole element tree
 * in memory. Every TStorage and TStorageStream holds a shared TDocfile (the byte store, the
 * TCompoundNode tree and the writable, transacted and dirty flags) and the node it works on. Each
 * change edits the tree and sets dirty; Flush writes the whole tree back, either on Commit of the
 * root or, for direct files, when the last object holding the docfile is released. Nodes are
 * flagged removed so objects still open on them answer STG_E_REVERTED, and openCount on each node
 * keeps elements to one open object at a time. StgCreateDocfileOnILockBytes and
 * StgOpenStorageOnILockBytes build the docfile and hand out the root storage.
 */
#include "ole/storage.h"

#include <algorithm>
#include <cstring>

#include "ole/cfb_directory.h"
#include "ole/cfb_header.h"
#include "ole/compound_file.h"

namespace {

// The state shared by every object of one open compound file.
struct TDocfile {
  // The store the tree was read from and is written back to as a whole.
  ComPtr<ILockBytes> bytes;
  std::shared_ptr<TCompoundNode> root;
  // writable comes from the root's open mode; transacted means changes reach the bytes only
  // through Commit on the root; dirty is set by every change and cleared only by a successful
  // write.
  bool writable = false;
  bool transacted = false;
  bool dirty = false;

  // On failure dirty stays set, so a later Commit or the destructor tries again.
  HRESULT Flush() {
    if (!writable || !dirty) return S_OK;
    HRESULT hr = WriteCompoundFile(*root, bytes.get());
    if (SUCCEEDED(hr)) dirty = false;
    return hr;
  }
  // Direct files are complete once their last object is gone.
  ~TDocfile() {
    // Transacted files are not written here, so changes never committed are dropped.
    if (!transacted) Flush();
  }
};

// Flags the whole subtree, so objects still open on any descendant report STG_E_REVERTED; the
// nodes stay alive while an object holds them.
void MarkRemoved(TCompoundNode& node) {
  node.removed = true;
  for (auto& c : node.children) MarkRemoved(*c);
}

// The low two bits are the access mode; a value of 3 is refused by the mode checks before this is
// consulted.
bool HasWriteAccess(DWORD mode) { return (mode & 3) == STGM_WRITE || (mode & 3) == STGM_READWRITE; }

// The mode checks shared by every Create/Open call on elements inside a storage.
HRESULT CheckElementMode(DWORD mode) {
  // Access value 3 is no valid mode.
  if ((mode & 3) == 3) return STG_E_INVALIDFLAG;
  // Elements inside a compound file can only be opened exclusively.
  if ((mode & 0x70) != STGM_SHARE_EXCLUSIVE) return STG_E_INVALIDFLAG;
  if (mode & (STGM_DELETEONRELEASE | STGM_CONVERT)) return STG_E_INVALIDFUNCTION;
  return S_OK;
}

// Copies a name from the caller, refusing names the format cannot hold.
HRESULT TakeName(LPCOLESTR name, WideString& out) {
  if (!name) return STG_E_INVALIDPOINTER;
  out.clear();
  for (int i = 0; name[i]; ++i) {
    // At most 31 characters: a 31-character name passes, the 32nd character fails. Empty names are
    // refused below.
    if (i == 31) return STG_E_INVALIDNAME;
    char16_t c = name[i];
    if (c == u'/' || c == u'\\' || c == u':' || c == u'!') return STG_E_INVALIDNAME;
    out.push_back(c);
  }
  return out.empty() ? STG_E_INVALIDNAME : S_OK;
}

// FILETIME keeps its 64-bit tick count as two 32-bit halves.
uint64_t ToTicks(const FILETIME& t) { return static_cast<uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime; }
FILETIME FromTicks(uint64_t v) {
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(v);
  t.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return t;
}

// The record is zeroed first so unset fields are defined. The name is task memory that the caller
// frees with CoTaskMemFree; storages report size 0.
void FillStat(const TCompoundNode& node, DWORD mode, bool withName, STATSTG* stat) {
  *stat = STATSTG{};
  if (withName) stat->pwcsName = CoTaskMemStrDup(node.name);
  stat->type = node.isStorage ? STGTY_STORAGE : STGTY_STREAM;
  stat->cbSize = node.isStorage ? 0 : node.Size();
  stat->mtime = FromTicks(node.modified);
  stat->ctime = FromTicks(node.created);
  stat->grfMode = mode;
  stat->clsid = node.clsid;
  stat->grfStateBits = node.stateBits;
}

// Enumerates a snapshot of a storage's elements.
class TStatEnumerator : public TInterfaced<IEnumSTATSTG> {
 public:
  // Holds its own copy of the child list, so elements created or destroyed later do not change
  // what it returns.
  TStatEnumerator(std::vector<std::shared_ptr<TCompoundNode>> nodes, size_t position)
      : nodes_(std::move(nodes)), position_(position) {}

  HRESULT Next(ULONG count, STATSTG* elements, ULONG* fetched) override {
    if (fetched) *fetched = 0;
    if (!elements) return STG_E_INVALIDPOINTER;
    // Without fetched the caller could not learn how many were filled, so only one element is
    // allowed.
    if (!fetched && count != 1) return STG_E_INVALIDPARAMETER;
    ULONG n = 0;
    while (n < count && position_ < nodes_.size()) FillStat(*nodes_[position_++], 0, true, &elements[n++]);
    if (fetched) *fetched = n;
    // Fewer than asked gives S_FALSE: with 3 elements left and count 5, fetched is 3.
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    // Compared as remaining < count so the sum cannot overflow; skipping past the end stops at the
    // end.
    if (nodes_.size() - position_ < count) {
      position_ = nodes_.size();
      return S_FALSE;
    }
    position_ += count;
    return S_OK;
  }
  HRESULT Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumSTATSTG** result) override {
    if (!result) return STG_E_INVALIDPOINTER;
    // The clone shares the snapshot pointers and starts at the same position.
    auto* e = new TStatEnumerator(nodes_, position_);
    e->AddRef();
    *result = e;
    return S_OK;
  }

 private:
  std::vector<std::shared_ptr<TCompoundNode>> nodes_;
  size_t position_;
};

// A stream inside an open compound file. Owned by its references.
class TStorageStream : public TInterfaced<IStream> {
 public:
  // openCount counts live objects on the node; CreateElement and OpenElement refuse an element
  // while it is above zero.
  TStorageStream(std::shared_ptr<TDocfile> doc, std::shared_ptr<TCompoundNode> node, DWORD mode)
      : doc_(std::move(doc)), node_(std::move(node)), mode_(mode) {
    ++node_->openCount;
  }
  ~TStorageStream() override { --node_->openCount; }

  HRESULT Read(void* buffer, ULONG count, ULONG* read) override {
    if (read) *read = 0;
    if (node_->removed) return STG_E_REVERTED;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    ULONG n = 0;
    // The position advances only by the bytes actually read.
    HRESULT hr = node_->ReadAt(pos_, buffer, count, &n);
    if (FAILED(hr)) return hr;
    pos_ += n;
    if (read) *read = n;
    return S_OK;
  }

  HRESULT Write(const void* buffer, ULONG count, ULONG* written) override {
    if (written) *written = 0;
    if (node_->removed) return STG_E_REVERTED;
    if (!HasWriteAccess(mode_)) return STG_E_ACCESSDENIED;
    if (!buffer && count) return STG_E_INVALIDPOINTER;
    if (!count) return S_OK;
    // Computed in 64 bits so it cannot wrap; a stream may hold at most 0xFFFFFFFF bytes.
    uint64_t end = pos_ + count;
    if (end > 0xFFFFFFFFu) return STG_E_MEDIUMFULL;
    // The write goes into node_->data, so Load runs first and its failure is returned as is.
    if (HRESULT hr = node_->Load(); FAILED(hr)) return hr;
    TByteBuffer& d = node_->data;
    try {
      if (end > d.size()) {
        // A write at the exact end appends; one starting past the end grows the buffer first. Size
        // 10: pos 10 with 5 bytes appends, pos 20 with 5 bytes resizes to 25 and copies at 20.
        if (pos_ == d.size()) {
          d.append(static_cast<const char*>(buffer), count);
          pos_ = end;
          doc_->dirty = true;
          if (written) *written = count;
          return S_OK;
        }
        d.resize(end);
      }
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    std::memcpy(d.data() + pos_, buffer, count);
    pos_ = end;
    doc_->dirty = true;
    if (written) *written = count;
    return S_OK;
  }

  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
    if (node_->removed) return STG_E_REVERTED;
    int64_t base;
    switch (origin) {
      case STREAM_SEEK_SET: base = 0; break;
      case STREAM_SEEK_CUR: base = static_cast<int64_t>(pos_); break;
      case STREAM_SEEK_END: base = static_cast<int64_t>(node_->Size()); break;
      default: return STG_E_INVALIDFUNCTION;
    }
    // The new position must lie in 0..0xFFFFFFFF: SEEK_END with -20 on a 10-byte stream fails,
    // while seeking past the end is allowed.
    if ((move < 0 && base + move < 0) || (move > 0 && base + move > int64_t{0xFFFFFFFF}))
      return STG_E_INVALIDFUNCTION;
    pos_ = static_cast<uint64_t>(base + move);
    if (newPosition) *newPosition = pos_;
    return S_OK;
  }

  // Truncates or extends; the position is left as it is and may end up past the end.
  HRESULT SetSize(ULARGE_INTEGER newSize) override {
    if (node_->removed) return STG_E_REVERTED;
    if (!HasWriteAccess(mode_)) return STG_E_ACCESSDENIED;
    if (newSize > 0xFFFFFFFFu) return STG_E_MEDIUMFULL;
    if (HRESULT hr = node_->Load(); FAILED(hr)) return hr;
    try {
      node_->data.resize(newSize);
    } catch (const std::bad_alloc&) {
      return STG_E_INSUFFICIENTMEMORY;
    }
    doc_->dirty = true;
    return S_OK;
  }

  // Copies from the current position in chunks of at most 1 MiB through Read, so the position
  // advances; it stops early at the end of the stream, and the counts are updated after every
  // chunk, so they show partial progress when dest fails.
  HRESULT CopyTo(IStream* dest, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                 ULARGE_INTEGER* written) override {
    if (read) *read = 0;
    if (written) *written = 0;
    if (node_->removed) return STG_E_REVERTED;
    if (!dest) return STG_E_INVALIDPOINTER;
    uint64_t done = 0, put = 0;
    std::string chunk;
    while (done < count) {
      ULONG step = static_cast<ULONG>(std::min<uint64_t>(count - done, 1u << 20));
      chunk.resize(step);
      ULONG got = 0;
      Read(chunk.data(), step, &got);
      if (!got) break;
      ULONG w = 0;
      HRESULT hr = dest->Write(chunk.data(), got, &w);
      done += got;
      put += w;
      if (read) *read = done;
      if (written) *written = put;
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // Writes go straight into the shared tree, so there is nothing to commit or revert at stream
  // level; the root's Commit writes the file.
  HRESULT Commit(DWORD) override { return node_->removed ? STG_E_REVERTED : S_OK; }
  HRESULT Revert() override { return S_OK; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }

  HRESULT Stat(STATSTG* stat, DWORD flags) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    if (node_->removed) return STG_E_REVERTED;
    FillStat(*node_, mode_, !(flags & STATFLAG_NONAME), stat);
    return S_OK;
  }

  // The clone raises openCount too, so the element cannot be opened again while either lives.
  HRESULT Clone(IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (node_->removed) return STG_E_REVERTED;
    auto* c = new TStorageStream(doc_, node_, mode_);
    c->pos_ = pos_;
    c->AddRef();
    *stream = c;
    return S_OK;
  }

 private:
  std::shared_ptr<TDocfile> doc_;
  std::shared_ptr<TCompoundNode> node_;
  DWORD mode_;
  uint64_t pos_ = 0;
};

// A storage inside (or at the root of) an open compound file. Owned by its references.
class TStorage : public TInterfaced<IStorage> {
 public:
  TStorage(std::shared_ptr<TDocfile> doc, std::shared_ptr<TCompoundNode> node, DWORD mode, bool isRoot)
      : doc_(std::move(doc)), node_(std::move(node)), mode_(mode), isRoot_(isRoot) {
    ++node_->openCount;
  }
  ~TStorage() override { --node_->openCount; }

  // The stream keeps the element mode, which Write and SetSize check.
  HRESULT CreateStream(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    std::shared_ptr<TCompoundNode> node;
    HRESULT hr = CreateElement(name, mode, false, node);
    if (FAILED(hr)) return hr;
    auto* s = new TStorageStream(doc_, node, mode);
    s->AddRef();
    *stream = s;
    return S_OK;
  }

  HRESULT OpenStream(LPCOLESTR name, void* reserved1, DWORD mode, DWORD, IStream** stream) override {
    if (!stream) return STG_E_INVALIDPOINTER;
    *stream = nullptr;
    if (reserved1) return STG_E_INVALIDPARAMETER;
    std::shared_ptr<TCompoundNode> node;
    HRESULT hr = OpenElement(name, mode, false, node);
    if (FAILED(hr)) return hr;
    auto* s = new TStorageStream(doc_, node, mode);
    s->AddRef();
    *stream = s;
    return S_OK;
  }

  HRESULT CreateStorage(LPCOLESTR name, DWORD mode, DWORD, DWORD, IStorage** storage) override {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    std::shared_ptr<TCompoundNode> node;
    HRESULT hr = CreateElement(name, mode, true, node);
    if (FAILED(hr)) return hr;
    auto* s = new TStorage(doc_, node, mode, false);
    s->AddRef();
    *storage = s;
    return S_OK;
  }

  HRESULT OpenStorage(LPCOLESTR name, IStorage* priority, DWORD mode, SNB exclude, DWORD,
                      IStorage** storage) override {
    if (!storage) return STG_E_INVALIDPOINTER;
    *storage = nullptr;
    // Priority mode and exclusions are not offered by this implementation.
    if (priority || exclude) return STG_E_INVALIDFUNCTION;
    std::shared_ptr<TCompoundNode> node;
    HRESULT hr = OpenElement(name, mode, true, node);
    if (FAILED(hr)) return hr;
    auto* s = new TStorage(doc_, node, mode, false);
    s->AddRef();
    *storage = s;
    return S_OK;
  }

  // Class and state bits go first, then the children; excludeIids drops whole kinds of element and
  // excludeNames single names.
  HRESULT CopyTo(DWORD excludeCount, const ::IID* excludeIids, SNB excludeNames, IStorage* dest) override {
    if (node_->removed) return STG_E_REVERTED;
    if (!dest) return STG_E_INVALIDPOINTER;
    if (excludeCount && !excludeIids) return STG_E_INVALIDPOINTER;
    bool skipStorages = false, skipStreams = false;
    for (DWORD i = 0; i < excludeCount; ++i) {
      if (excludeIids[i] == IStorage::IID) skipStorages = true;
      if (excludeIids[i] == IStream::IID) skipStreams = true;
    }
    HRESULT hr = dest->SetClass(node_->clsid);
    if (FAILED(hr)) return hr;
    hr = dest->SetStateBits(node_->stateBits, 0xFFFFFFFF);
    if (FAILED(hr)) return hr;
    // Copied from a snapshot: copying into one's own descendant must not see its own output.
    auto children = node_->children;
    for (const auto& c : children) {
      if (Excluded(excludeNames, c->name)) continue;
      if (c->isStorage ? skipStorages : skipStreams) continue;
      hr = CopyElement(*c, dest, c->name);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  // Copies, then for a move destroys the source by its original name; if the copy fails the source
  // stays and dest may hold part of it.
  HRESULT MoveElementTo(LPCOLESTR name, IStorage* dest, LPCOLESTR newName, DWORD flags) override {
    if (node_->removed) return STG_E_REVERTED;
    if (!dest) return STG_E_INVALIDPOINTER;
    if (flags != STGMOVE_MOVE && flags != STGMOVE_COPY) return STG_E_INVALIDFLAG;
    WideString from, to;
    HRESULT hr = TakeName(name, from);
    if (SUCCEEDED(hr)) hr = TakeName(newName, to);
    if (FAILED(hr)) return hr;
    auto node = FindChild(*node_, from);
    if (!node) return STG_E_FILENOTFOUND;
    hr = CopyElement(*node, dest, to);
    if (FAILED(hr)) return hr;
    return flags == STGMOVE_MOVE ? DestroyElement(name) : S_OK;
  }

  HRESULT Commit(DWORD) override {
    if (node_->removed) return STG_E_REVERTED;
    // Nested storages commit into their parent, which here is immediate; the root writes.
    return isRoot_ ? doc_->Flush() : S_OK;
  }

  // Only a transacted root can revert: it rereads the last written tree from the bytes. The old
  // children are flagged removed so objects open on them report STG_E_REVERTED, while the root
  // node itself is kept so objects on the root stay valid.
  HRESULT Revert() override {
    if (node_->removed) return STG_E_REVERTED;
    if (!isRoot_ || !doc_->transacted) return S_OK;
    std::shared_ptr<TCompoundNode> fresh;
    HRESULT hr = ReadCompoundFile(doc_->bytes.get(), fresh);
    if (FAILED(hr)) return hr;
    for (auto& c : node_->children) MarkRemoved(*c);
    node_->children = std::move(fresh->children);
    node_->clsid = fresh->clsid;
    node_->stateBits = fresh->stateBits;
    doc_->dirty = false;
    return S_OK;
  }

  HRESULT EnumElements(DWORD, void* reserved2, DWORD, IEnumSTATSTG** enumerator) override {
    if (!enumerator) return STG_E_INVALIDPOINTER;
    *enumerator = nullptr;
    if (reserved2) return STG_E_INVALIDPARAMETER;
    if (node_->removed) return STG_E_REVERTED;
    auto* e = new TStatEnumerator(node_->children, 0);
    e->AddRef();
    *enumerator = e;
    return S_OK;
  }

  // Names are matched with cfb::CompareNames, the format's own comparison, not plain equality.
  HRESULT DestroyElement(LPCOLESTR name) override {
    if (node_->removed) return STG_E_REVERTED;
    WideString n;
    HRESULT hr = TakeName(name, n);
    if (FAILED(hr)) return hr;
    if (!Writable()) return STG_E_ACCESSDENIED;
    auto& kids = node_->children;
    auto it = std::find_if(kids.begin(), kids.end(),
                           [&](const auto& c) { return cfb::CompareNames(c->name, n) == 0; });
    if (it == kids.end()) return STG_E_FILENOTFOUND;
    MarkRemoved(**it);
    kids.erase(it);
    doc_->dirty = true;
    return S_OK;
  }

  // An existing target name gives STG_E_ACCESSDENIED. The node is taken out and put back through
  // InsertChild under its new name; objects open on it keep working.
  HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override {
    if (node_->removed) return STG_E_REVERTED;
    WideString from, to;
    HRESULT hr = TakeName(oldName, from);
    if (SUCCEEDED(hr)) hr = TakeName(newName, to);
    if (FAILED(hr)) return hr;
    if (!Writable()) return STG_E_ACCESSDENIED;
    auto node = FindChild(*node_, from);
    if (!node) return STG_E_FILENOTFOUND;
    if (FindChild(*node_, to)) return STG_E_ACCESSDENIED;
    auto& kids = node_->children;
    kids.erase(std::find(kids.begin(), kids.end(), node));
    node->name = to;
    InsertChild(*node_, node);
    doc_->dirty = true;
    return S_OK;
  }

  // A null name means this storage itself; the access time is ignored.
  HRESULT SetElementTimes(LPCOLESTR name, const FILETIME* created, const FILETIME*,
                          const FILETIME* modified) override {
    if (node_->removed) return STG_E_REVERTED;
    if (!Writable()) return STG_E_ACCESSDENIED;
    std::shared_ptr<TCompoundNode> node = node_;
    if (name) {
      WideString n;
      HRESULT hr = TakeName(name, n);
      if (FAILED(hr)) return hr;
      node = FindChild(*node_, n);
      if (!node) return STG_E_FILENOTFOUND;
    }
    if (created) node->created = ToTicks(*created);
    if (modified) node->modified = ToTicks(*modified);
    doc_->dirty = true;
    return S_OK;
  }

  HRESULT SetClass(const CLSID& clsid) override {
    if (node_->removed) return STG_E_REVERTED;
    if (!Writable()) return STG_E_ACCESSDENIED;
    node_->clsid = clsid;
    doc_->dirty = true;
    return S_OK;
  }

  HRESULT SetStateBits(DWORD bits, DWORD mask) override {
    if (node_->removed) return STG_E_REVERTED;
    if (!Writable()) return STG_E_ACCESSDENIED;
    // mask picks the bits to replace: stateBits 1010, bits 0101, mask 0011 give 1001.
    node_->stateBits = (node_->stateBits & ~mask) | (bits & mask);
    doc_->dirty = true;
    return S_OK;
  }

  HRESULT Stat(STATSTG* stat, DWORD flags) override {
    if (!stat) return STG_E_INVALIDPOINTER;
    if (node_->removed) return STG_E_REVERTED;
    // The root of a file in memory has no name of its own.
    FillStat(*node_, mode_, !isRoot_ && !(flags & STATFLAG_NONAME), stat);
    return S_OK;
  }

 private:
  // Both the file must be open for writing and this object's own mode must allow it.
  bool Writable() const { return doc_->writable && HasWriteAccess(mode_); }

  // Names in the list that TakeName refuses are skipped, not reported.
  static bool Excluded(SNB names, const WideString& name) {
    if (!names) return false;
    for (SNB p = names; *p; ++p) {
      WideString n;
      if (SUCCEEDED(TakeName(*p, n)) && cfb::CompareNames(n, name) == 0) return true;
    }
    return false;
  }

  // With STGM_CREATE an existing element of either kind is replaced, unless something has it open;
  // the new node starts empty.
  HRESULT CreateElement(LPCOLESTR name, DWORD mode, bool storage, std::shared_ptr<TCompoundNode>& out) {
    if (node_->removed) return STG_E_REVERTED;
    WideString n;
    HRESULT hr = TakeName(name, n);
    if (FAILED(hr)) return hr;
    hr = CheckElementMode(mode);
    if (FAILED(hr)) return hr;
    if (!HasWriteAccess(mode)) return STG_E_INVALIDFLAG;
    if (!Writable()) return STG_E_ACCESSDENIED;
    if (auto existing = FindChild(*node_, n)) {
      if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
      if (existing->openCount > 0) return STG_E_ACCESSDENIED;
      MarkRemoved(*existing);
      auto& kids = node_->children;
      kids.erase(std::find(kids.begin(), kids.end(), existing));
    }
    out = std::make_shared<TCompoundNode>();
    out->name = n;
    out->isStorage = storage;
    InsertChild(*node_, out);
    doc_->dirty = true;
    return S_OK;
  }

  HRESULT OpenElement(LPCOLESTR name, DWORD mode, bool storage, std::shared_ptr<TCompoundNode>& out) {
    if (node_->removed) return STG_E_REVERTED;
    WideString n;
    HRESULT hr = TakeName(name, n);
    if (FAILED(hr)) return hr;
    hr = CheckElementMode(mode);
    if (FAILED(hr)) return hr;
    if (mode & STGM_CREATE) return STG_E_INVALIDFLAG;
    auto node = FindChild(*node_, n);
    // The kind must match: opening a stream's name as a storage gives STG_E_FILENOTFOUND.
    if (!node || node->isStorage != storage) return STG_E_FILENOTFOUND;
    if (HasWriteAccess(mode) && !Writable()) return STG_E_ACCESSDENIED;
    if (node->openCount > 0) return STG_E_ACCESSDENIED;
    out = node;
    return S_OK;
  }

  // Works only through dest's IStorage interface, so dest may be any storage; streams are created
  // with STGM_CREATE and replace any element of that name.
  static HRESULT CopyElement(const TCompoundNode& from, IStorage* dest, const WideString& name) {
    constexpr DWORD kMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
    if (!from.isStorage) {
      ComPtr<IStream> s;
      HRESULT hr = dest->CreateStream(name.c_str(), kMode, 0, 0, s.Put());
      if (FAILED(hr)) return hr;
      std::string chunk;
      uint64_t done = 0;
      while (done < from.Size()) {
        ULONG step = static_cast<ULONG>(std::min<uint64_t>(from.Size() - done, 1u << 20));
        chunk.resize(step);
        hr = from.ReadAt(done, chunk.data(), step, &step);
        if (FAILED(hr)) return hr;
        ULONG w = 0;
        hr = s->Write(chunk.data(), step, &w);
        if (FAILED(hr)) return hr;
        // A write taking no bytes would loop forever, so it counts as a full medium.
        if (w == 0) return STG_E_MEDIUMFULL;
        done += w;
      }
      return S_OK;
    }
    // A storage of the same name in the destination receives the elements (merged).
    ComPtr<IStorage> sub;
    HRESULT hr = dest->OpenStorage(name.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, sub.Put());
    if (FAILED(hr)) hr = dest->CreateStorage(name.c_str(), kMode, 0, 0, sub.Put());
    if (FAILED(hr)) return hr;
    hr = sub->SetClass(from.clsid);
    if (SUCCEEDED(hr)) hr = sub->SetStateBits(from.stateBits, 0xFFFFFFFF);
    if (FAILED(hr)) return hr;
    // Copied from a snapshot of the list, as for CopyTo.
    auto children = from.children;
    for (const auto& c : children) {
      hr = CopyElement(*c, sub.get(), c->name);
      if (FAILED(hr)) return hr;
    }
    return S_OK;
  }

  std::shared_ptr<TDocfile> doc_;
  std::shared_ptr<TCompoundNode> node_;
  DWORD mode_;
  bool isRoot_;
};

// Root objects may use any share mode up to STGM_SHARE_DENY_NONE, unlike elements, which must be
// exclusive.
HRESULT CheckRootMode(DWORD mode) {
  if ((mode & 3) == 3) return STG_E_INVALIDFLAG;
  if ((mode & 0x70) > STGM_SHARE_DENY_NONE) return STG_E_INVALIDFLAG;
  return S_OK;
}

}  // namespace

HRESULT StgCreateDocfileOnILockBytes(ILockBytes* bytes, DWORD mode, DWORD, IStorage** storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (!bytes) return STG_E_INVALIDPOINTER;
  HRESULT hr = CheckRootMode(mode);
  if (FAILED(hr)) return hr;
  if (!HasWriteAccess(mode)) return STG_E_INVALIDFLAG;
  // Without STGM_CREATE only an empty byte store may become a new file.
  if (!(mode & STGM_CREATE)) {
    STATSTG stat;
    hr = bytes->Stat(&stat, STATFLAG_NONAME);
    if (FAILED(hr)) return hr;
    if (stat.cbSize != 0) return STG_E_FILEALREADYEXISTS;
  }
  auto doc = std::make_shared<TDocfile>();
  doc->bytes = bytes;
  doc->root = std::make_shared<TCompoundNode>();
  doc->root->isStorage = true;
  doc->root->name = u"Root Entry";
  doc->writable = true;
  doc->transacted = (mode & STGM_TRANSACTED) != 0;
  // The new file exists at once, empty, even before anything is written into it.
  doc->dirty = true;
  hr = doc->Flush();
  if (FAILED(hr)) {
    // Cleared so the destructor does not try the failed write again when doc goes away.
    doc->dirty = false;
    return hr;
  }
  auto* s = new TStorage(doc, doc->root, mode, true);
  s->AddRef();
  *storage = s;
  return S_OK;
}

HRESULT StgOpenStorageOnILockBytes(ILockBytes* bytes, IStorage* priority, DWORD mode, SNB exclude,
                                   DWORD, IStorage** storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  *storage = nullptr;
  if (!bytes) return STG_E_INVALIDPOINTER;
  if (priority || exclude) return STG_E_INVALIDFUNCTION;
  HRESULT hr = CheckRootMode(mode);
  if (FAILED(hr)) return hr;
  if (mode & STGM_CREATE) return STG_E_INVALIDFLAG;
  auto doc = std::make_shared<TDocfile>();
  doc->bytes = bytes;
  // The whole tree is read once, here; later reads come from memory.
  hr = ReadCompoundFile(bytes, doc->root);
  if (FAILED(hr)) return hr;
  // A file opened for reading refuses every change, whatever modes its elements ask for.
  doc->writable = HasWriteAccess(mode);
  doc->transacted = (mode & STGM_TRANSACTED) != 0;
  auto* s = new TStorage(doc, doc->root, mode, true);
  s->AddRef();
  *storage = s;
  return S_OK;
}

// S_OK only when the first bytes match the signature; a store shorter than the signature gives
// S_FALSE.
HRESULT StgIsStorageILockBytes(ILockBytes* bytes) {
  if (!bytes) return STG_E_INVALIDPOINTER;
  unsigned char head[sizeof cfb::kSignature];
  ULONG got = 0;
  HRESULT hr = bytes->ReadAt(0, head, sizeof head, &got);
  if (FAILED(hr)) return hr;
  return got == sizeof head && std::memcmp(head, cfb::kSignature, sizeof head) == 0 ? S_OK : S_FALSE;
}
