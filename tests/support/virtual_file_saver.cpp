/*
 * Checks each name from a pasted file group and writes each row as a new file in the given folder.
 * It returns one TSavedFile per row, in row order, whether or not that row was saved.
 */
#include "support/virtual_file_saver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cells/cells_stream.h"
#include "rtl/classes.h"

std::string UnsafeFileNameReason(const std::string& name) {
  if (name.empty()) return "empty name";
  if (name == "." || name == "..") return "names a folder";
  // Any ".." is refused, including inside a longer name such as "a..b".
  if (name.find("..") != std::string::npos) return "holds \"..\"";
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\') return "holds a path separator";
    if (c == ':') return "holds a drive or stream colon";
    // Bytes below 0x20 and 0x7F count as control characters.
    if (u < 0x20 || u == 0x7F) return "holds a control character";
  }
  return "";
}

std::vector<TSavedFile> SaveVirtualFiles(IkuvCells* files, const std::string& folder) {
  std::vector<TSavedFile> result;
  for (Integer row = 0; row < files->RowCount(); ++row) {
    TSavedFile f;
    f.name = VarToStr(files->GetValue(0, row));
    f.why = UnsafeFileNameReason(f.name);
    // Only rows whose name passed the check are opened; the others keep their reason and are still
    // reported.
    if (f.why.empty()) {
      TMemoryStream bytes;
      TextToStream(VarToStr(files->GetValue(1, row)), &bytes);
      // O_EXCL: an existing file (or a link planted in its place) is never written through.
      const int fd = open((folder + "/" + f.name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
      if (fd < 0) {
        // errno is read straight after open, before another call can change it.
        f.why = errno == EEXIST ? "exists already" : std::strerror(errno);
      } else {
        const auto* p = static_cast<const char*>(bytes.Memory());
        size_t left = static_cast<size_t>(bytes.Size());
        // write may accept fewer bytes than asked, so the loop advances by what was written until
        // nothing is left.
        while (left > 0) {
          const ssize_t n = write(fd, p, left);
          // On an error or a zero-byte write the loop stops with left above zero, which marks the
          // file as not saved.
          if (n <= 0) break;
          p += n;
          left -= static_cast<size_t>(n);
        }
        f.saved = close(fd) == 0 && left == 0;
        if (!f.saved) f.why = "could not be written";
      }
    }
    result.push_back(f);
  }
  return result;
}
