// Fuzzes the compound file reader: open the storage held by the input, walk every storage
// and read every stream. Damaged input must give STG_E_ errors, never a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ole/storage.h"

namespace {

constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

void Walk(IStorage* storage, int depth) {
  STATSTG self;
  if (SUCCEEDED(storage->Stat(&self, STATFLAG_NONAME))) CoTaskMemFree(self.pwcsName);
  ComPtr<IEnumSTATSTG> e;
  if (FAILED(storage->EnumElements(0, nullptr, 0, e.Put()))) return;
  STATSTG st;
  std::vector<char> buf(4096);
  while (e->Next(1, &st, nullptr) == S_OK) {
    WideString name = st.pwcsName ? WideString(st.pwcsName) : WideString();
    CoTaskMemFree(st.pwcsName);
    if (st.type == STGTY_STORAGE) {
      ComPtr<IStorage> sub;
      if (depth < 64 && SUCCEEDED(storage->OpenStorage(name.c_str(), nullptr, kRead, nullptr, 0, sub.Put())))
        Walk(sub.get(), depth + 1);
    } else {
      ComPtr<IStream> s;
      if (FAILED(storage->OpenStream(name.c_str(), nullptr, kRead, 0, s.Put()))) continue;
      ULONG got = 0;
      while (SUCCEEDED(s->Read(buf.data(), static_cast<ULONG>(buf.size()), &got)) && got) {
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HGLOBAL mem = GlobalAllocCopy(data, size);
  if (!mem) return 0;
  ComPtr<ILockBytes> bytes;
  if (FAILED(CreateILockBytesOnHGlobal(mem, 1, bytes.Put()))) {
    GlobalFree(mem);
    return 0;
  }
  ComPtr<IStorage> root;
  if (SUCCEEDED(StgOpenStorageOnILockBytes(bytes.get(), nullptr, kRead, nullptr, 0, root.Put())))
    Walk(root.get(), 0);
  return 0;
}
