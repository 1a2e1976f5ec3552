// Line edits of WinHelp contents, index and link files. Files are bytes in the ANSI code
// page; every line keeps the line break it had (CR LF, LF or CR), a new line takes the
// file's first line break (CR LF when it has none), and a file is written only when it
// changed, in place, as the host's own tools write it.
#pragma once

#include <vector>

#include "rtl/types.h"

class TkuvTextFile {
 public:
  struct TLine {
    String Text;
    String Break;  // "" only for a last line without a line break
  };

  // Raises EFOpenError when the file cannot be read.
  void LoadFromFile(const String& FileName);
  // Raises EFCreateError or EWriteError when the file cannot be written.
  void SaveToFile(const String& FileName) const;

  int Count() const { return static_cast<int>(lines_.size()); }
  const String& Line(int Index) const { return lines_[Index].Text; }
  // The first line equal to Text without regard to case, or -1.
  int IndexOf(const String& Text) const;
  // The last line that contains Key without regard to case, or -1.
  int LastIndexContaining(const String& Key) const;
  void Insert(int Index, const String& Text);
  void Delete(int Index);
  String Bytes() const;

 private:
  String DefaultBreak() const;

  std::vector<TLine> lines_;
};

// The setup program's edit of one file: when Line is absent and not RemoveMode, adds it
// (after the last line containing Key, or first when none does; at the end when Key is
// empty); when Line is present and RemoveMode, deletes it. Saves the file and returns true
// only when it changed.
bool EditTextFile(const String& FileName, const String& Line, const String& Key, bool RemoveMode);
