/*
 * Reads a file as raw bytes and splits it into lines that each keep their own line break. Callers
 * can then find, insert and delete lines and write the lines back unchanged byte for byte.
 * EditTextFile runs the whole sequence: load, look the line up, insert or delete, and save only
 * when something changed. Insert and Delete keep the rule that only the last line may lack a
 * break, so a file that was loaded and not edited is written back exactly as it was read.
 */
#include "setup/text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

void TkuvTextFile::LoadFromFile(const String& FileName) {
  const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
  String bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A read interrupted by a signal is retried instead of failing the load.
      if (errno == EINTR) continue;
      // errno is saved because close may overwrite it before the message is built.
      const int error = errno;
      ::close(fd);
      throw EFOpenError("Cannot read file \"" + FileName + "\". " + std::strerror(error));
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);

  lines_.clear();
  size_t start = 0;
  // An empty file gives no lines. A file that ends in a break gives no empty last line: its last
  // line just keeps that break.
  while (start < bytes.size()) {
    const size_t stop = bytes.find_first_of("\r\n", start);
    if (stop == String::npos) {
      lines_.push_back({bytes.substr(start), String()});
      break;
    }
    // CR LF counts as one two-byte break, and a lone CR or LF is one byte. For "a\r\nb\r" this
    // gives ("a","\r\n") and ("b","\r").
    const size_t breakLength = (bytes[stop] == '\r' && stop + 1 < bytes.size() && bytes[stop + 1] == '\n') ? 2 : 1;
    lines_.push_back({bytes.substr(start, stop - start), bytes.substr(stop, breakLength)});
    start = stop + breakLength;
  }
}

void TkuvTextFile::SaveToFile(const String& FileName) const {
  // The content is built before the open, because O_TRUNC empties the file as soon as it is
  // opened.
  const String bytes = Bytes();
  const int fd = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
  size_t done = 0;
  // write may accept fewer bytes than asked, so the loop continues from where the last call
  // stopped.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw EWriteError("Cannot write file \"" + FileName + "\". " + std::strerror(error));
    }
    done += static_cast<size_t>(n);
  }
  // Errors reported by close are raised as write errors, since buffered data may only fail at that
  // point.
  if (::close(fd) != 0) throw EWriteError("Cannot write file \"" + FileName + "\". " + std::strerror(errno));
}

int TkuvTextFile::IndexOf(const String& Text) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (AnsiSameText(lines_[i].Text, Text)) return static_cast<int>(i);
  }
  return -1;
}

int TkuvTextFile::LastIndexContaining(const String& Key) const {
  const String key = AnsiUpperCase(Key);
  // Walks backward so the first hit is the last matching line; the i-- > 0 form stops cleanly on
  // an empty list.
  for (size_t i = lines_.size(); i-- > 0;) {
    if (AnsiUpperCase(lines_[i].Text).find(key) != String::npos) return static_cast<int>(i);
  }
  return -1;
}

String TkuvTextFile::DefaultBreak() const {
  for (const TLine& line : lines_) {
    if (!line.Break.empty()) return line.Break;
  }
  return "\r\n";
}

void TkuvTextFile::Insert(int Index, const String& Text) {
  const String lineBreak = DefaultBreak();
  // Index is not checked; callers must pass 0 through Count().
  const auto at = static_cast<size_t>(Index);
  // For ("a","\n"),("b","") inserting "c" at 2, "b" takes "\n" and "c" gets "", giving "a\nb\nc".
  if (at == lines_.size() && !lines_.empty() && lines_.back().Break.empty()) {
    // The file ended without a line break; so does it after the new last line.
    lines_.back().Break = lineBreak;
    lines_.push_back({Text, String()});
    return;
  }
  lines_.insert(lines_.begin() + Index, TLine{Text, lineBreak});
}

void TkuvTextFile::Delete(int Index) {
  const auto at = static_cast<size_t>(Index);
  // Deleting a last line that has no break also drops the break of the new last line, so "a\nb"
  // becomes "a", not "a\n".
  if (at + 1 == lines_.size() && at > 0 && lines_[at].Break.empty()) lines_[at - 1].Break.clear();
  lines_.erase(lines_.begin() + Index);
}

String TkuvTextFile::Bytes() const {
  String out;
  for (const TLine& line : lines_) out += line.Text + line.Break;
  return out;
}

bool EditTextFile(const String& FileName, const String& Line, const String& Key, bool RemoveMode) {
  TkuvTextFile file;
  file.LoadFromFile(FileName);
  const int found = file.IndexOf(Line);
  if (found < 0 && !RemoveMode) {
    // When no line contains Key, LastIndexContaining gives -1 and the +1 makes the insert index 0,
    // so the line goes first.
    file.Insert(Key.empty() ? file.Count() : file.LastIndexContaining(Key) + 1, Line);
  } else if (found >= 0 && RemoveMode) {
    file.Delete(found);
  } else {
    return false;
  }
  file.SaveToFile(FileName);
  return true;
}
