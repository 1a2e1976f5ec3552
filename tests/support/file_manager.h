// Another program that plays a file manager over a real folder: it offers files the way the
// shell does (a wide CF_HDROP, "Shell IDList Array" and "Preferred DropEffect"), drags them
// into the application, and takes drops on its window, doing with the files what the effect
// says: copy them into its folder, move them there, or make links to them.
#pragma once

#include <string>
#include <vector>

#include "com/unknown.h"
#include "ole/data_object.h"
#include "support/shell_blocks.h"
#include "support/temp_folder.h"
#include "win/wintypes.h"

class TFileManager {
 public:
  // What one drop on the window brought and did.
  struct TDrop {
    std::vector<std::string> sources;  // real paths received, in order
    DWORD effect = 0;                  // the effect performed
    std::vector<std::string> created;  // real paths made in the folder
  };

  // A window of a new simulated process at Bounds, showing a fresh temporary folder.
  explicit TFileManager(RECT bounds);
  ~TFileManager();
  TFileManager(const TFileManager&) = delete;
  TFileManager& operator=(const TFileManager&) = delete;

  // The folder's real path (UTF-8), and the real path of a name in it.
  const std::string& Folder() const { return folder_.Path(); }
  std::string PathOf(const std::string& name) const { return folder_ / name; }
  // Creates a real file in the folder (name in UTF-8) and returns its real path.
  std::string AddFile(const std::string& name, const std::string& contents);

  // The named files of the folder, offered as the shell offers a selection of files.
  ComPtr<TStandardDataObject> OfferFiles(const std::vector<std::string>& names, DWORD preferredEffect);
  // Presses on its own window, moves to the screen point To and releases there (Key held
  // meanwhile when given), dragging the named files with OkEffects allowed. After a move,
  // the files that are still there are deleted, as the source of a move does. DoDragDrop's
  // result; Effect receives the effect.
  HRESULT DragFilesTo(const std::vector<std::string>& names, POINT to, DWORD okEffects, DWORD* effect,
                      Byte key = 0);

  HWND Window() const { return window_; }
  DWORD Process() const { return process_; }
  const std::vector<TDrop>& Drops() const;

 private:
  class TTarget;
  TempFolder folder_;
  DWORD process_ = 0;
  HWND window_ = nullptr;
  ComPtr<TTarget> target_;
  RECT bounds_;
};
