/*
 * Builds compound file images in memory and reads them back as a map from '/'-separated paths to
 * stream bytes. BuildCompoundFile creates a docfile on ILockBytes backed by global memory. For
 * each path it opens or creates one storage per level, writes the stream, commits, and then copies
 * the memory out. ReadCompoundStreams copies an image into new global memory, opens it read-only
 * and walks it recursively, prefixing each name with its storages' path. Names cross between
 * narrow and wide as ASCII.
 */
#include "support/compound_file_helpers.h"

#include <cstring>
#include <vector>

WideString Wide(const std::string& s) { return WideString(s.begin(), s.end()); }

std::string Narrow(const WideString& s) {
  std::string out;
  // Non-ASCII characters become '?', so names that differ only in those characters land on the
  // same map key.
  for (char16_t c : s) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

std::string GlobalBytes(HGLOBAL mem) {
  size_t n = GlobalSize(mem);
  const void* p = GlobalLock(mem);
  // A block that cannot be locked gives an empty string.
  std::string out = p ? std::string(static_cast<const char*>(p), n) : std::string();
  if (p) GlobalUnlock(mem);
  return out;
}

HGLOBAL GlobalFromBytes(const std::string& bytes) { return GlobalAllocCopy(bytes.data(), bytes.size()); }

std::string BuildCompoundFile(const TStreamMap& streams) {
  constexpr DWORD kMode = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
  ComPtr<ILockBytes> bytes;
  // A null handle makes the call allocate the memory. TRUE releases that memory together with the
  // ILockBytes.
  OleCheck(CreateILockBytesOnHGlobal(nullptr, 1, bytes.Put()));
  {
    // The storages live in this inner scope, so they are all released before the memory is read.
    ComPtr<IStorage> root;
    OleCheck(StgCreateDocfileOnILockBytes(bytes.get(), kMode, 0, root.Put()));
    for (const auto& [path, data] : streams) {
      ComPtr<IStorage> at = root;
      size_t from = 0, slash;
      while ((slash = path.find('/', from)) != std::string::npos) {
        WideString dir = Wide(path.substr(from, slash - from));
        ComPtr<IStorage> sub;
        // A storage left by an earlier path is reopened, and it is created only when opening
        // fails.
        if (FAILED(at->OpenStorage(dir.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                   sub.Put())))
          OleCheck(at->CreateStorage(dir.c_str(), kMode, 0, 0, sub.Put()));
        at = sub;
        from = slash + 1;
      }
      ComPtr<IStream> s;
      OleCheck(at->CreateStream(Wide(path.substr(from)).c_str(), kMode, 0, 0, s.Put()));
      ULONG written = 0;
      OleCheck(s->Write(data.data(), static_cast<ULONG>(data.size()), &written));
    }
    // Without Commit the docfile's contents would not reach the memory.
    OleCheck(root->Commit(STGC_DEFAULT));
  }
  HGLOBAL mem = nullptr;
  OleCheck(GetHGlobalFromILockBytes(bytes.get(), &mem));
  return GlobalBytes(mem);
}

namespace {

HRESULT Walk(IStorage* storage, const std::string& prefix, TStreamMap& out) {
  ComPtr<IEnumSTATSTG> e;
  HRESULT hr = storage->EnumElements(0, nullptr, 0, e.Put());
  if (FAILED(hr)) return hr;
  STATSTG st;
  // Each element's name is copied before CoTaskMemFree frees it.
  while (e->Next(1, &st, nullptr) == S_OK) {
    std::string name = Narrow(st.pwcsName);
    WideString wname = st.pwcsName;
    CoTaskMemFree(st.pwcsName);
    if (st.type == STGTY_STORAGE) {
      ComPtr<IStorage> sub;
      hr = storage->OpenStorage(wname.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, sub.Put());
      if (FAILED(hr)) return hr;
      hr = Walk(sub.get(), prefix + name + "/", out);
      if (FAILED(hr)) return hr;
    } else {
      ComPtr<IStream> s;
      hr = storage->OpenStream(wname.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Put());
      if (FAILED(hr)) return hr;
      // The buffer is sized from the stream's reported size and then trimmed to the bytes actually
      // read.
      std::string data(st.cbSize, '\0');
      ULONG got = 0;
      hr = s->Read(data.data(), static_cast<ULONG>(data.size()), &got);
      if (FAILED(hr)) return hr;
      data.resize(got);
      out[prefix + name] = data;
    }
  }
  return S_OK;
}

}  // namespace

HRESULT ReadCompoundStreams(const std::string& image, TStreamMap& streams) {
  streams.clear();
  HGLOBAL mem = GlobalFromBytes(image);
  ComPtr<ILockBytes> bytes;
  // Once the wrapper exists it owns mem, so mem is freed by hand only when wrapping fails.
  HRESULT hr = CreateILockBytesOnHGlobal(mem, 1, bytes.Put());
  if (FAILED(hr)) {
    GlobalFree(mem);
    return hr;
  }
  ComPtr<IStorage> root;
  hr = StgOpenStorageOnILockBytes(bytes.get(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, root.Put());
  // On failure the map is left empty.
  if (FAILED(hr)) return hr;
  return Walk(root.get(), "", streams);
}
