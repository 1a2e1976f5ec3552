// Saving a pasted file group to disk, as an application that keeps mail attachments does.
// The names come from another program, so each is checked before it becomes a path: a name
// must stay a plain name inside the chosen folder and must not replace a file.
#pragma once

#include <string>
#include <vector>

#include "cells/cells.h"

// Why Name cannot be saved as a file in a folder: empty; "." or ".."; holds ".."; holds a
// separator of either kind ('/' or '\\'), which also covers absolute paths; holds a drive or
// stream colon; holds a control character. Empty when the name is safe.
std::string UnsafeFileNameReason(const std::string& name);

struct TSavedFile {
  std::string name;
  bool saved = false;
  std::string why;  // when not saved
};

// Writes every row of Files (column 0 the name, column 1 the contents as hexadecimal text)
// as a new file in Folder. Unsafe names are refused, and a file that exists already is kept
// (the new one is not written); rows without contents are written empty.
std::vector<TSavedFile> SaveVirtualFiles(IkuvCells* files, const std::string& folder);
