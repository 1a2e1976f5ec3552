// The desktop folder parses real paths into item ID lists; its other slots are not offered.
// Short names of real files.
#include <gtest/gtest.h>

#include <string>

#include "shell/file_paths.h"
#include "shell/shell_folder.h"
#include "support/temp_folder.h"
#include "win/winerror.h"

namespace {

// Each test gets the desktop folder and the shell allocator, and works in a real folder on disk
// (TempFolder).
class ShellFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SHGetDesktopFolder(desktop.Put()), S_OK);
    ASSERT_EQ(SHGetMalloc(malloc.Put()), S_OK);
  }
  // ParseDisplayName's result, and the list's path (empty when it has none).
  HRESULT Parse(const std::u16string& name, std::u16string* path = nullptr) {
    // A copy is needed because ParseDisplayName takes a writable buffer.
    std::u16string n = name;
    LPITEMIDLIST list = nullptr;
    ULONG eaten = 0;
    HRESULT hr = desktop->ParseDisplayName(nullptr, nullptr, n.data(), &eaten, &list, nullptr);
    if (SUCCEEDED(hr)) {
      char16_t p[MAX_PATH];
      // A list that has no path reports an empty string. The out-parameter is written only when
      // the caller passes one.
      if (path) *path = SHGetPathFromIDListW(list, p) ? p : u"";
      // On success every UTF-16 unit of the name must be consumed.
      EXPECT_EQ(eaten, name.size());
      malloc->Free(list);
    } else {
      // On failure no list is handed back, so nothing is freed.
      EXPECT_EQ(list, nullptr);
    }
    return hr;
  }

  TempFolder folder;
  ComPtr<IShellFolder> desktop;
  ComPtr<IMalloc> malloc;
};

TEST_F(ShellFolder, ExistingPathsParseOneItemPerComponent) {
  WriteWholeFile(folder / "caf\xC3\xA9 1.txt", "x");
  const std::u16string file = WidePathOfReal(folder / "caf\xC3\xA9 1.txt");
  std::u16string path;
  ASSERT_EQ(Parse(file, &path), S_OK);
  EXPECT_EQ(path, file);
  // The doubled slash, "." and "sub/.." all resolve to the same file.
  ASSERT_EQ(Parse(WidePathOfReal(folder.Path()) + u"//./sub/../caf\u00E9 1.txt", &path), S_OK);
  EXPECT_EQ(path, file);
  ASSERT_EQ(Parse(u"/", &path), S_OK);
  EXPECT_EQ(path, u"/");

  LPITEMIDLIST list = nullptr;
  std::u16string tmp = WidePathOfReal(folder.Path());
  // A null eaten pointer is accepted.
  ASSERT_EQ(desktop->ParseDisplayName(nullptr, nullptr, tmp.data(), nullptr, &list, nullptr), S_OK);
  size_t components = 0;
  // In an absolute path without a trailing slash, the number of '/' equals the number of
  // components.
  for (char16_t c : tmp) components += c == u'/';
  size_t items = 0;
  // The walk steps by each item's little-endian 16-bit size and stops at the zero terminator.
  for (const auto* p = reinterpret_cast<const uint8_t*>(list); p[0] | p[1]; p += p[0] | (p[1] << 8)) ++items;
  EXPECT_EQ(items, components);
  malloc->Free(list);
}

TEST_F(ShellFolder, MissingAndRelativePathsDoNotParse) {
  // A missing file gives the Win32 not-found error wrapped as an HRESULT.
  EXPECT_EQ(Parse(WidePathOfReal(folder / "missing")), HResultFromWin32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Parse(u"relative/name"), E_INVALIDARG);
  EXPECT_EQ(Parse(u""), E_INVALIDARG);
}

TEST_F(ShellFolder, TheOtherSlotsAnswerNotImplemented) {
  // The pointers are made non-null first, so the checks after the calls show that the
  // out-parameters were cleared.
  void* object = &object;
  LPITEMIDLIST list = reinterpret_cast<LPITEMIDLIST>(&object);
  EXPECT_EQ(desktop->EnumObjects(nullptr, 0, reinterpret_cast<IEnumIDList**>(&object)), E_NOTIMPL);
  EXPECT_EQ(object, nullptr);
  EXPECT_EQ(desktop->BindToObject(nullptr, nullptr, IShellFolder::IID, &object), E_NOTIMPL);
  EXPECT_EQ(desktop->BindToStorage(nullptr, nullptr, IShellFolder::IID, &object), E_NOTIMPL);
  EXPECT_EQ(desktop->CompareIDs(0, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(desktop->CreateViewObject(nullptr, IShellFolder::IID, &object), E_NOTIMPL);
  EXPECT_EQ(desktop->GetAttributesOf(0, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(desktop->GetUIObjectOf(nullptr, 0, nullptr, IShellFolder::IID, nullptr, &object), E_NOTIMPL);
  EXPECT_EQ(desktop->GetDisplayNameOf(nullptr, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(desktop->SetNameOf(nullptr, nullptr, u"x", 0, &list), E_NOTIMPL);
  EXPECT_EQ(list, nullptr);
  // Asking for the interface already held returns the same pointer.
  ComPtr<IShellFolder> again = desktop.As<IShellFolder>();
  EXPECT_EQ(again.get(), desktop.get());
}

TEST_F(ShellFolder, AnExistingFilesShortNameIsItsPath) {
  WriteWholeFile(folder / "long name.text", "x");
  const std::string path = folder / "long name.text";
  char buffer[MAX_PATH];
  // When the name fits, the result is its length without the NUL, and the path comes back
  // unchanged.
  EXPECT_EQ(GetShortPathNameA(path.c_str(), buffer, MAX_PATH), path.size());
  EXPECT_EQ(std::string(buffer), path);
  // When the buffer is too small, the result is the size needed, counting the NUL.
  EXPECT_EQ(GetShortPathNameA(path.c_str(), buffer, 4), path.size() + 1) << "too small: the size needed";
  // A file that does not exist gives 0.
  EXPECT_EQ(GetShortPathNameA((folder / "gone").c_str(), buffer, MAX_PATH), 0u);
}

}  // namespace
