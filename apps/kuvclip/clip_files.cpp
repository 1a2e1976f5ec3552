#include "clip_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cells/cells_format.h"
#include "clip_error.h"
#include "json_table.h"
#include "ole/clipboard_formats.h"
#include "ole/global_memory.h"
#include "ole/html_clipboard.h"
#include "ole/storage.h"
#include "rtl/classes.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/large_memory.h"
#include "rtl/unicode_text.h"
#include "transfer/format.h"

namespace {

// Files larger than this are refused before they are read (the whole file goes into one
// global memory block).
constexpr off_t kMaxFileSize = off_t{1} << 30;

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::string Hex2(unsigned v) {
  static const char* const kHex = "0123456789ABCDEF";
  return std::string("0x") + kHex[(v >> 4) & 15] + kHex[v & 15];
}

// Refuses bytes that are not UTF-8 and NUL characters (a clipboard text ends at its first
// NUL, so everything after one would be lost); returns where the text starts after a byte
// order mark.
size_t CheckedUtf8Text(const std::string& path, const char* bytes, size_t size) {
  size_t start = size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
  auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (size_t i = start; i < size;) {
    // Plain ASCII without NULs a word at a time.
    if (size - i >= 8) {
      uint64_t w;
      std::memcpy(&w, bytes + i, sizeof w);
      if (((w | ((w - 0x0101010101010101u) & ~w)) & 0x8080808080808080u) == 0) {
        i += 8;
        continue;
      }
    }
    unsigned char c = b(i);
    if (c == 0) throw EClipError(path, "NUL character at byte " + std::to_string(i) + " (not a text file)");
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    bool ok = n != 0 && size - i >= n;
    for (size_t k = 1; ok && k < n; ++k) ok = (b(i + k) & 0xC0) == 0x80;
    if (ok && n >= 3) {
      unsigned char c1 = b(i + 1);
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 >= 0xA0) && !(c == 0xF0 && c1 < 0x90) &&
           !(c == 0xF4 && c1 >= 0x90);
    }
    if (!ok)
      throw EClipError(path, "not UTF-8 text (byte " + Hex2(c) + " at offset " + std::to_string(i) + ")");
    i += n;
  }
  return start;
}

// A movable block's data for as long as this lives.
class TBlockLock {
 public:
  explicit TBlockLock(HGLOBAL block) : block_(block), data_(static_cast<char*>(GlobalLock(block))) {}
  ~TBlockLock() { GlobalUnlock(block_); }
  TBlockLock(const TBlockLock&) = delete;
  TBlockLock& operator=(const TBlockLock&) = delete;
  char* Data() const { return data_; }

 private:
  HGLOBAL block_;
  char* data_;
};

// The stream a workbook keeps its cells in decides its clipboard format. The compound file is
// read in the block itself.
std::string WorkbookFormat(const std::string& path, HGLOBAL block) {
  ComPtr<ILockBytes> lockBytes;
  HRESULT hr = CreateILockBytesOnHGlobal(block, FALSE, lockBytes.Put());
  if (FAILED(hr)) throw EClipError(path, "out of memory");
  ComPtr<IStorage> storage;
  hr = StgOpenStorageOnILockBytes(lockBytes.get(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE,
                                  nullptr, 0, storage.Put());
  if (hr == STG_E_FILEALREADYEXISTS) throw EClipError(path, "not a workbook (no compound file)");
  if (FAILED(hr)) throw EClipError(path, "damaged workbook: " + SysErrorMessage(hr));
  for (const auto& [stream, format] : {std::pair{u"Workbook", "Biff8"}, std::pair{u"Book", "Biff5"}}) {
    ComPtr<IStream> s;
    if (SUCCEEDED(storage->OpenStream(stream, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, s.Put())))
      return format;
  }
  throw EClipError(path, "not a workbook (no Workbook or Book stream)");
}

// A document as "HTML Format": the header, then the document, which is the fragment too.
std::string HtmlClipboardBlock(const std::string& document) {
  std::string block;
  AppendHtmlFormatHeader(block, document.size(), 0, document.size());
  block += document;
  block += '\0';
  return block;
}

// A new block holding the Size bytes at Data.
TSharedBlock BlockOf(const std::string& path, const void* data, size_t size) {
  return ShareBlock(GlobalAllocCopy(data, size), path);
}

[[noreturn]] void FailFile(const std::string& path, int fd, int err) {
  if (fd >= 0) ::close(fd);
  throw EClipError(path, std::strerror(err));
}

// The length of the 8-bit text in a block of Size bytes: up to its first NUL or the end.
size_t TextLength(const char* data, size_t size) {
  const void* nul = std::memchr(data, '\0', size);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - data) : size;
}

// Writes a file's pieces at their place. A large piece whose block and place are aligned goes
// from the block to the disk (O_DIRECT) where the file system takes that: the file is synced
// before it replaces the old one in any case, and copying megabytes into fresh page-cache
// pages first costs more processor time than the rest of the conversion's writing. Whatever
// direct writing does not take (an unaligned tail, a file system that refuses it) is written
// the usual way.
class TFileWriter {
 public:
  explicit TFileWriter(int fd) : fd_(fd) {}

  // 0, or the errno of the write that failed.
  int Put(const char* data, size_t size) {
    if (direct_ && size >= kDirectMin && offset_ % kDirectAlign == 0 &&
        reinterpret_cast<uintptr_t>(data) % kDirectAlign == 0) {
      const size_t bulk = size / kDirectAlign * kDirectAlign;
      size_t done = 0;
      if (int err = WriteDirect(data, bulk, done)) return err;
      data += done;
      size -= done;
    }
    return WriteAll(data, size);
  }

 private:
  static constexpr size_t kDirectAlign = 4096;  // the largest logical block of common disks
  static constexpr size_t kDirectMin = size_t{1} << 20;

  int WriteAll(const char* data, size_t size) {
    size_t done = 0;
    return WriteFrom(data, size, done);
  }

  // Writes the Size bytes at Data from Done on, counting them in Done; 0, or the errno of the
  // write that failed.
  int WriteFrom(const char* data, size_t size, size_t& done) {
    while (done < size) {
      ssize_t n = ::write(fd_, data + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      done += static_cast<size_t>(n);
      offset_ += static_cast<size_t>(n);
    }
    return 0;
  }

  // Writes what the disk takes directly of the Size aligned bytes at Data (Done of them) and
  // turns direct writing off again; 0 unless a write failed for another reason.
  int WriteDirect(const char* data, size_t size, size_t& done) {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, flags | O_DIRECT) != 0) {
      direct_ = false;
      return 0;
    }
    int err = WriteFrom(data, size, done);
    // EINVAL: this file system or disk wants another alignment, or no direct writing.
    if (err == EINVAL) {
      direct_ = false;
      err = 0;
    }
    if (::fcntl(fd_, F_SETFL, flags) != 0 && err == 0) err = errno;
    return err;
  }

  int fd_;
  size_t offset_ = 0;
  bool direct_ = true;
};

}  // namespace

TClipFileKind FileKindOf(const std::string& path) {
  size_t dot = path.find_last_of('.');
  size_t slash = path.find_last_of('/');
  std::string ext = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                        ? std::string()
                        : Lower(path.substr(dot));
  if (ext == ".txt" || ext == ".tsv") return fkText;
  if (ext == ".xls") return fkXls;
  if (ext == ".kuvcells") return fkCells;
  if (ext == ".rtf") return fkRtf;
  if (ext == ".json") return fkJson;
  if (ext == ".html" || ext == ".htm") return fkHtml;
  const char* expected = " (expected .txt, .tsv, .xls, .kuvcells, .rtf, .json, .html or .htm)";
  throw EClipError(path, ext.empty() ? std::string("no extension") + expected : "unknown extension " + ext + expected);
}

CLIPFORMAT ClipboardFormatOf(const std::string& name) {
  int32_t standard = 0;
  if (IdentToInt(name, standard, StandardFormatNames())) return static_cast<CLIPFORMAT>(standard);
  return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(name.c_str()));
}

std::string ClipboardFormatName(CLIPFORMAT format) {
  String name;
  if (IntToIdent(format, name, StandardFormatNames())) return name;
  name = GetClipboardFormatNameA(format);
  return name.empty() ? std::to_string(format).insert(0, 1, '#') : std::string(name);
}

TSharedBlock ShareBlock(HGLOBAL block, const std::string& path) {
  if (!block) throw EClipError(path, "out of memory");
  return TSharedBlock(block, [](void* h) { GlobalFree(h); });
}

std::vector<TClipOffer> OfferForFile(const std::string& path, TClipFileKind kind,
                                     const TOfferOptions& options, bool* lost) {
  std::vector<TClipOffer> offers;
  // Text keeps a byte after it for its terminator.
  const size_t extra = kind == fkText ? 1 : 0;
  TSharedBlock file = ShareBlock(ReadFileToGlobal(path, extra), path);
  size_t size = GlobalSize(file.get()) - extra;
  switch (kind) {
    case fkText: {
      // Unicode text as spreadsheet programs save it becomes UTF-8 text first.
      String decoded;
      std::string error;
      bool wide = false;
      {
        TBlockLock bytes(file.get());
        if (TextFileEncodingOf(bytes.Data(), size) != TTextFileEncoding::Utf8) {
          wide = true;
          if (!Utf16FileToUtf8(bytes.Data(), size, decoded, error)) throw EClipError(path, error);
        }
      }
      if (wide) {
        decoded += '\0';
        file = BlockOf(path, decoded.data(), decoded.size());
        size = decoded.size() - 1;
      }
      size_t start = 0, n = 0, units = 0;
      const bool utf8 = GetACP() == CP_UTF8;
      {
        TBlockLock bytes(file.get());
        start = CheckedUtf8Text(path, bytes.Data(), size);
        n = size - start;
        units = AnsiToWideInto(bytes.Data() + start, n, nullptr, 0, CP_UTF8);
        if (units > (SIZE_MAX - 2) / 2) throw EClipError(path, "out of memory");
        if (utf8) {
          // Checked UTF-8 is its own ANSI text: the file's block becomes the ANSI text.
          std::memmove(bytes.Data(), bytes.Data() + start, n);
          bytes.Data()[n] = '\0';
        }
      }
      if (utf8 && start > 0) GlobalReAlloc(file.get(), n + 1, 0);
      const size_t from = utf8 ? 0 : start;
      // The UTF-16 text is made when a program asks for it, decoded straight into the block
      // that program gets, as an editor renders its formats on request.
      auto render = [file, from, n, units]() -> HGLOBAL {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (units + 1) * 2);
        if (!block) return nullptr;
        TBlockLock source(file.get()), wide(block);
        auto* out = reinterpret_cast<char16_t*>(wide.Data());
        AnsiToWideInto(source.Data() + from, n, out, units, CP_UTF8);
        out[units] = u'\0';
        return block;
      };
      offers.push_back({"CF_UNICODETEXT", nullptr, render, (units + 1) * 2});
      if (utf8) {
        offers.push_back({"CF_TEXT", file});
      } else {
        TSharedBlock wide = ShareBlock(render(), path);
        bool usedDefault = false;
        std::string ansi = WideToAnsiEx(reinterpret_cast<const char16_t*>(TBlockLock(wide.get()).Data()),
                                        units, CP_ACP, WC_NO_BEST_FIT_CHARS, '?', &usedDefault);
        if (usedDefault && lost) *lost = true;
        offers.push_back({"CF_TEXT", BlockOf(path, ansi.c_str(), ansi.size() + 1)});
      }
      break;
    }
    case fkXls:
      offers.push_back({WorkbookFormat(path, file.get()), file});
      break;
    case fkCells:
      offers.push_back({"KuvCells", file});
      break;
    case fkJson: {
      ComPtr<IkuvCells> cells;
      try {
        TBlockLock bytes(file.get());
        const size_t start = CheckedUtf8Text(path, bytes.Data(), size);
        cells = TableFromJson(std::string(bytes.Data() + start, size - start), lost);
      } catch (const EClipError& e) {
        throw EClipError(path, e.what());
      }
      TMemoryStream stream;
      WriteCellsStream(&stream, ComPtr<IUnknown>(cells.get()));
      offers.push_back({"KuvCells", BlockOf(path, stream.Memory(), static_cast<size_t>(stream.Size()))});
      break;
    }
    case fkRtf:
      throw EClipError(path, "rich text is an output format only (the package reads no RTF)");
    case fkHtml: {
      TBlockLock bytes(file.get());
      const size_t start = CheckedUtf8Text(path, bytes.Data(), size);
      const std::string block = HtmlClipboardBlock(std::string(bytes.Data() + start, size - start));
      offers.push_back({"HTML Format", BlockOf(path, block.data(), block.size())});
      break;
    }
  }
  if (!options.Format.empty()) {
    const CLIPFORMAT wanted = ClipboardFormatOf(options.Format);
    std::vector<TClipOffer> chosen;
    for (TClipOffer& o : offers)
      if (ClipboardFormatOf(o.FormatName) == wanted) chosen.push_back(std::move(o));
    if (chosen.empty()) {
      std::string names;
      for (const TClipOffer& o : offers) names += (names.empty() ? "" : ", ") + o.FormatName;
      throw EClipError(path, "cannot be offered as " + options.Format + " (only as " + names + ")");
    }
    offers = std::move(chosen);
  }
  return offers;
}

std::vector<std::string> OutputFormatsFor(TClipFileKind kind) {
  switch (kind) {
    case fkText: return {"CF_UNICODETEXT", "CF_TEXT"};
    case fkXls: return {"Biff8"};
    case fkCells: case fkJson: return {"KuvCells"};
    case fkRtf: return {"Rich Text Format"};
    case fkHtml: return {"HTML Format"};
  }
  return {};
}

std::string OutputFormatFor(const std::string& path, TClipFileKind kind, const std::string& format) {
  std::vector<std::string> formats = OutputFormatsFor(kind);
  if (format.empty()) return formats.front();
  for (const std::string& f : formats)
    if (ClipboardFormatOf(f) == ClipboardFormatOf(format)) return f;
  std::string names;
  for (const std::string& f : formats) names += (names.empty() ? "" : ", ") + f;
  throw EClipError(path, "cannot be written from " + format + " (only from " + names + ")");
}

void WriteFileFromClipboard(const std::string& path, TClipFileKind kind,
                            const std::string& formatName, const char* data, size_t size) {
  switch (kind) {
    case fkText:
      if (formatName == "CF_UNICODETEXT") {
        // Encoded straight from the block, up to its terminator.
        const auto* w = reinterpret_cast<const char16_t*>(data);
        const size_t units = size / 2;
        size_t n = 0;
        for (uint64_t v; units - n >= 4; n += 4) {
          std::memcpy(&v, w + n, sizeof v);
          if ((v - 0x0001000100010001u) & ~v & 0x8000800080008000u) break;
        }
        while (n < units && w[n] != u'\0') ++n;
        // Encoded and written a piece at a time; a surrogate pair is never split.
        WriteFileAtomically(path, [w, n](const TFileSink& put) {
          constexpr size_t kPiece = size_t{1} << 20;
          for (size_t at = 0; at < n;) {
            size_t k = std::min(kPiece, n - at);
            if (at + k < n && w[at + k - 1] >= 0xD800 && w[at + k - 1] < 0xDC00) --k;
            const std::string text = WideToUtf8(w + at, k);
            put(text.data(), text.size());
            at += k;
          }
        });
      } else {
        const size_t n = TextLength(data, size);
        // Well-formed UTF-8 text under the UTF-8 page is the file's text as it lies.
        if (GetACP() == CP_UTF8 && IsValidUtf8(data, n)) {
          WriteFileAtomically(path, data, n);
          return;
        }
        const std::string text = WideToUtf8(AnsiToWide(String(data, n)));
        WriteFileAtomically(path, text.data(), text.size());
      }
      return;
    case fkRtf:
      WriteFileAtomically(path, data, TextLength(data, size));
      return;
    case fkHtml: {
      // The document after the header lines (which hold no markup).
      const size_t n = TextLength(data, size);
      const char* start = std::find(data, data + n, '<');
      WriteFileAtomically(path, start, static_cast<size_t>(data + n - start));
      return;
    }
    case fkXls: case fkCells:
      WriteFileAtomically(path, data, size);
      return;
    case fkJson: {
      ComPtr<IkuvCells> cells = ReadCellsStream(data, size);
      if (!cells) throw EClipError(path, "the KuvCells data names no known cells");
      std::string json;
      try {
        json = TableToJson(cells.get());
      } catch (const EClipError& e) {
        throw EClipError(path, std::string("cannot hold the table: ") + e.what());
      }
      WriteFileAtomically(path, json.data(), json.size());
      return;
    }
  }
}

HGLOBAL ReadFileToGlobal(const std::string& path, size_t extra) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) FailFile(path, -1, errno);
  struct stat st;
  if (::fstat(fd, &st) != 0) FailFile(path, fd, errno);
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EClipError(path, S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file");
  }
  auto tooLarge = [&] {
    ::close(fd);
    throw EClipError(path, "too large (more than 1 GiB)");
  };
  if (st.st_size > kMaxFileSize) tooLarge();
  // Sized by the file's length, one byte more to see its end in the same read; a file that
  // grows meanwhile grows the block.
  size_t room = static_cast<size_t>(st.st_size) + 1 + extra;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, room);
  if (!block) {
    ::close(fd);
    throw EClipError(path, "out of memory");
  }
  size_t done = 0;
  try {
    for (;;) {
      if (room - done <= extra) {
        if (done > static_cast<size_t>(kMaxFileSize)) tooLarge();
        room += std::max<size_t>(room / 2, 65536);
        if (!GlobalReAlloc(block, room, GMEM_MOVEABLE)) {
          ::close(fd);
          throw EClipError(path, "out of memory");
        }
      }
      ssize_t n;
      {
        TBlockLock lock(block);
        n = ::read(fd, lock.Data() + done, room - extra - done);
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailFile(path, fd, errno);
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    if (done > static_cast<size_t>(kMaxFileSize)) tooLarge();
  } catch (...) {
    GlobalFree(block);
    throw;
  }
  ::close(fd);
  GlobalReAlloc(block, done + extra, 0);
  if (extra) std::memset(TBlockLock(block).Data() + done, 0, extra);
  return block;
}

void WriteFileAtomically(const std::string& path, const char* data, size_t size) {
  WriteFileAtomically(path, [data, size](const TFileSink& put) { put(data, size); });
}

void WriteFileAtomically(const std::string& path, const std::function<void(const TFileSink&)>& produce) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = (slash == std::string::npos ? "" : dir) + "." + base + ".kuvclip-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw EClipError(path, std::string("cannot create a file beside it: ") + std::strerror(errno));
  bool closed = false;
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    closed = true;
    throw EClipError(path, std::strerror(err));
  };
  TFileWriter writer(fd);
  const TFileSink put = [&](const char* data, size_t size) {
    if (int err = writer.Put(data, size)) fail(err);
  };
  try {
    produce(put);
  } catch (...) {
    if (!closed) {
      ::close(fd);
      ::unlink(temp.c_str());
    }
    throw;
  }
  // mkstemp makes the file private; a written file gets the usual permissions.
  mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw EClipError(path, std::strerror(err));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    throw EClipError(path, std::strerror(err));
  }
}
