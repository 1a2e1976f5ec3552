/*
 * Plays a file manager in a simulated process. Its window's drop target reads the paths a data
 * object offers, from CF_HDROP or else from the shell's item-list array, and copies, moves or
 * links each file into a temporary folder, recording every drop. In the other direction it packs
 * named files of that folder into a data object in those formats plus a preferred effect, and
 * drags it onto a screen point with simulated mouse and key input.
 */
#include "support/file_manager.h"

#include <cstring>
#include <filesystem>

#include "ole/clipboard_formats.h"
#include "ole/drag_drop.h"
#include "ole/ole_interfaces.h"
#include "shell/drop_files.h"
#include "shell/file_paths.h"
#include "shell/item_id_list.h"
#include "shell/shell_folder.h"
#include "support/other_program.h"
#include "vcl/forms.h"
#include "win/input.h"
#include "win/process.h"
#include "win/winuser.h"

namespace fs = std::filesystem;

namespace {

CLIPFORMAT Registered(const char* name) { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(name)); }

// The bytes of an item ID list allocated by the shell, freed afterwards.
std::string TakeList(LPITEMIDLIST list) {
  std::string bytes;
  if (!list) return bytes;
  const auto* p = reinterpret_cast<const uint8_t*>(list);
  size_t size = 0;
  // Each item begins with a 2-byte length and a zero length ends the list; the copy keeps those
  // two end bytes, so items of 10 and 6 bytes give 18 bytes.
  for (uint16_t cb; std::memcpy(&cb, p + size, 2), cb != 0;) size += cb;
  bytes.assign(reinterpret_cast<const char*>(p), size + 2);
  ComPtr<IMalloc> malloc;
  SHGetMalloc(malloc.Put());
  malloc->Free(list);
  return bytes;
}

std::string ParsePath(const std::string& real) {
  ComPtr<IShellFolder> desktop;
  SHGetDesktopFolder(desktop.Put());
  std::u16string wide = WidePathOfReal(real);
  LPITEMIDLIST list = nullptr;
  // An empty string means the path could not be parsed.
  if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, wide.data(), nullptr, &list, nullptr))) return {};
  return TakeList(list);
}

// The paths a data object offers: CF_HDROP when it has one, else the item-list array.
std::vector<std::string> ReceivedPaths(IDataObject* data) {
  std::vector<std::string> paths;
  FORMATETC fe = MakeFormatEtc(CF_HDROP);
  STGMEDIUM m;
  if (SUCCEEDED(data->GetData(&fe, &m))) {
    const UINT n = DragQueryFileW(m.hGlobal, kDragQueryFileCount, nullptr, 0);
    for (UINT i = 0; i < n; ++i) {
      // The first call returns the length without the terminator, hence one more for it; the
      // string is then cut to the characters actually copied.
      std::u16string name(DragQueryFileW(m.hGlobal, i, nullptr, 0) + 1, u'\0');
      name.resize(DragQueryFileW(m.hGlobal, i, name.data(), static_cast<UINT>(name.size())));
      paths.push_back(RealPathOfWide(name));
    }
    ReleaseStgMedium(&m);
    return paths;
  }
  fe = MakeFormatEtc(Registered("Shell IDList Array"));
  if (FAILED(data->GetData(&fe, &m))) return paths;
  const void* block = GlobalLock(m.hGlobal);
  TItemIDListSpan parent;
  std::vector<TItemIDListSpan> items;
  std::string problem;
  if (block && ReadCida(block, GlobalSize(m.hGlobal), parent, items, problem)) {
    for (const TItemIDListSpan& item : items) {
      // The parent's 2-byte terminator is dropped so that the item, which keeps its own, continues
      // it into one absolute list; items the shell cannot turn into a path are skipped.
      std::string absolute(reinterpret_cast<const char*>(parent.list), parent.size - 2);
      absolute.append(reinterpret_cast<const char*>(item.list), item.size);
      char16_t path[MAX_PATH];
      if (SHGetPathFromIDListW(reinterpret_cast<LPCITEMIDLIST>(absolute.data()), path))
        paths.push_back(RealPathOfWide(path));
    }
  }
  GlobalUnlock(m.hGlobal);
  ReleaseStgMedium(&m);
  return paths;
}

}  // namespace

// The window's drop target: the effect comes from the keys (Control copies, Shift moves, both
// link), else from the source's preferred effect, else copy; never more than allowed, and none
// for data without files.
class TFileManager::TTarget : public TInterfaced<IDropTarget> {
 public:
  explicit TTarget(const std::string& folder) : folder_(folder) {}

  HRESULT DragEnter(IDataObject* data, DWORD keyState, POINTL, DWORD* effect) override {
    // The data object is kept until DragLeave or the end of Drop, because DragOver receives none
    // and Choose must still query it.
    data_ = data;
    *effect = Choose(keyState, *effect);
    return S_OK;
  }
  HRESULT DragOver(DWORD keyState, POINTL, DWORD* effect) override {
    *effect = Choose(keyState, *effect);
    return S_OK;
  }
  HRESULT DragLeave() override {
    data_ = nullptr;
    return S_OK;
  }
  HRESULT Drop(IDataObject* data, DWORD keyState, POINTL, DWORD* effect) override {
    data_ = data;
    *effect = Choose(keyState, *effect);
    TDrop drop;
    drop.effect = *effect;
    drop.sources = ReceivedPaths(data);
    for (const std::string& source : drop.sources) {
      const std::string made = folder_ + "/" + fs::path(source).filename().string();
      std::error_code ec;
      if (*effect == DROPEFFECT_COPY)
        fs::copy_file(source, made, fs::copy_options::overwrite_existing, ec);
      else if (*effect == DROPEFFECT_MOVE)
        fs::rename(source, made, ec);
      else if (*effect == DROPEFFECT_LINK)
        fs::create_symlink(source, made, ec);
      // A file counts as created only when its operation reported no error and some effect was
      // chosen; the sources are recorded either way.
      if (!ec && *effect) drop.created.push_back(made);
    }
    drops.push_back(std::move(drop));
    data_ = nullptr;
    return S_OK;
  }

  std::vector<TDrop> drops;

 private:
  DWORD Choose(DWORD keyState, DWORD allowed) const {
    if (!data_) return DROPEFFECT_NONE;
    FORMATETC hdrop = MakeFormatEtc(CF_HDROP);
    FORMATETC items = MakeFormatEtc(Registered("Shell IDList Array"));
    if (FAILED(data_->QueryGetData(&hdrop)) && FAILED(data_->QueryGetData(&items))) return DROPEFFECT_NONE;
    const bool control = keyState & MK_CONTROL, shift = keyState & MK_SHIFT;
    // Example: Control with Shift asks for a link; if only copy and move are allowed, the final
    // mask leaves no effect.
    DWORD wanted = control && shift ? DROPEFFECT_LINK : control ? DROPEFFECT_COPY : shift ? DROPEFFECT_MOVE : 0;
    if (!wanted) {
      wanted = DROPEFFECT_COPY;
      FORMATETC preferred = MakeFormatEtc(Registered("Preferred DropEffect"));
      STGMEDIUM m;
      if (SUCCEEDED(data_->GetData(&preferred, &m))) {
        DWORD value = 0;
        if (const void* p = GlobalLock(m.hGlobal); p && GlobalSize(m.hGlobal) >= 4) std::memcpy(&value, p, 4);
        GlobalUnlock(m.hGlobal);
        ReleaseStgMedium(&m);
        // The source's preferred effect replaces copy only when at least 4 bytes were there to
        // read and it shares a bit with the allowed effects.
        if (value & allowed) wanted = value;
      }
    }
    return wanted & allowed;
  }

  std::string folder_;
  ComPtr<IDataObject> data_;
};

TFileManager::TFileManager(RECT bounds) : bounds_(bounds) {
  process_ = CreateSimulatedProcess("FILES.EXE");
  // The target exists before the window, which is given it as its drop target.
  target_ = new TTarget(folder_.Path());
  window_ = CreateOtherProgramWindow(process_, bounds, target_.get());
}

TFileManager::~TFileManager() {
  // Drops are revoked before the window is destroyed.
  RevokeDragDrop(window_);
  DestroyWindow(window_);
}

const std::vector<TFileManager::TDrop>& TFileManager::Drops() const { return target_->drops; }

std::string TFileManager::AddFile(const std::string& name, const std::string& contents) {
  const std::string path = PathOf(name);
  WriteWholeFile(path, contents);
  return path;
}

ComPtr<TStandardDataObject> TFileManager::OfferFiles(const std::vector<std::string>& names, DWORD preferredEffect) {
  ComPtr<TStandardDataObject> data(new TStandardDataObject);
  std::vector<std::u16string> wide;
  for (const std::string& name : names) wide.push_back(WidePathOfReal(PathOf(name)));
  data->Add(CF_HDROP, MakeDropFiles(wide));
  // The array: the folder as parent, then each file's one item relative to it.
  const std::string parent = ParsePath(Folder());
  std::vector<std::string> lists{parent};
  for (const std::string& name : names) {
    const std::string absolute = ParsePath(PathOf(name));
    // A file's absolute list begins with the folder's items without their terminator, so skipping
    // parent.size() - 2 bytes leaves its own item and terminator: a 30-byte list under an 18-byte
    // parent keeps its last 14 bytes.
    lists.push_back(absolute.substr(parent.size() - 2));
  }
  data->Add(Registered("Shell IDList Array"), MakeCida(parent, {lists.begin() + 1, lists.end()}));
  // The effect goes in as the 4 raw bytes of the DWORD, the size Choose reads back.
  data->Add(Registered("Preferred DropEffect"), std::string(reinterpret_cast<const char*>(&preferredEffect), 4));
  return data;
}

HRESULT TFileManager::DragFilesTo(const std::vector<std::string>& names, POINT to, DWORD okEffects, DWORD* effect,
                                  Byte key) {
  ComPtr<TStandardDataObject> data = OfferFiles(names, DROPEFFECT_COPY);
  ComPtr<TOtherProgramDropSource> source(new TOtherProgramDropSource);
  // The press falls on the middle of this program's own window; all the input is simulated before
  // DoDragDrop is called.
  SimMouseMove((bounds_.left + bounds_.right) / 2, (bounds_.top + bounds_.bottom) / 2);
  SimButtonDown();
  Application->ProcessMessages();
  if (key) SimKeyDown(key);
  // The pointer reaches To from 5 pixels to its left, so there is a move on the way as well as at
  // the point itself.
  SimMouseMove(to.x - 5, to.y);
  SimMouseMove(to);
  SimButtonUp();
  if (key) SimKeyUp(key);
  HRESULT hr;
  {
    // DoDragDrop runs as the simulated process for the scope's duration.
    TProcessScope scope(process_);
    hr = DoDragDrop(data.get(), source.get(), okEffects, effect);
  }
  Application->ProcessMessages();
  // Only a move that ended in a drop deletes the sources; files already gone are passed over
  // through the error code.
  if (hr == DRAGDROP_S_DROP && *effect == DROPEFFECT_MOVE)
    for (const std::string& name : names) {
      std::error_code ec;
      fs::remove(PathOf(name), ec);
    }
  return hr;
}
