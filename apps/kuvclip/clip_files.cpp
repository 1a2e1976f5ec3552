#include "clip_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cells/cells_format.h"
#include "clip_error.h"
#include "json_table.h"
#include "ole/clipboard_formats.h"
#include "ole/global_memory.h"
#include "ole/storage.h"
#include "rtl/classes.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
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
// NUL, so everything after one would be lost); drops a byte order mark.
std::string CheckedUtf8Text(const std::string& path, const std::string& bytes) {
  size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  auto b = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
  for (size_t i = start; i < bytes.size();) {
    unsigned char c = b(i);
    if (c == 0) throw EClipError(path, "NUL character at byte " + std::to_string(i) + " (not a text file)");
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    bool ok = n != 0 && bytes.size() - i >= n;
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
  return bytes.substr(start);
}

std::string Utf16Bytes(const WideString& w) {
  std::string out;
  out.reserve(w.size() * 2 + 2);
  for (char16_t u : w) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  out.append(2, '\0');
  return out;
}

// The stream a workbook keeps its cells in decides its clipboard format.
std::string WorkbookFormat(const std::string& path, const std::string& bytes) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!mem) throw EClipError(path, "out of memory");
  std::memcpy(GlobalLock(mem), bytes.data(), bytes.size());
  GlobalUnlock(mem);
  ComPtr<ILockBytes> lockBytes;
  HRESULT hr = CreateILockBytesOnHGlobal(mem, TRUE, lockBytes.Put());
  if (FAILED(hr)) {
    GlobalFree(mem);
    throw EClipError(path, "out of memory");
  }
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
  static const char kHeader[] =
      "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\nStartFragment:%010zu\r\nEndFragment:%010zu\r\n";
  char header[160];
  const size_t size =
      static_cast<size_t>(std::snprintf(header, sizeof header, kHeader, size_t{0}, size_t{0}, size_t{0}, size_t{0}));
  const size_t end = size + document.size();
  std::snprintf(header, sizeof header, kHeader, size, end, size, end);
  return header + document + std::string(1, '\0');
}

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

std::vector<TClipOffer> OfferForFile(const std::string& path, TClipFileKind kind,
                                     const TOfferOptions& options, bool* lost) {
  std::vector<TClipOffer> offers;
  const std::string bytes = ReadWholeFile(path);
  switch (kind) {
    case fkText: {
      WideString wide = Utf8ToWide(CheckedUtf8Text(path, bytes));
      bool usedDefault = false;
      String ansi = WideToAnsiEx(wide, CP_ACP, WC_NO_BEST_FIT_CHARS, '?', &usedDefault);
      if (usedDefault && lost) *lost = true;
      offers.push_back({"CF_UNICODETEXT", Utf16Bytes(wide)});
      offers.push_back({"CF_TEXT", std::string(ansi) + std::string(1, '\0')});
      break;
    }
    case fkXls:
      offers.push_back({WorkbookFormat(path, bytes), bytes});
      break;
    case fkCells:
      offers.push_back({"KuvCells", bytes});
      break;
    case fkJson: {
      ComPtr<IkuvCells> cells;
      try {
        cells = TableFromJson(CheckedUtf8Text(path, bytes), lost);
      } catch (const EClipError& e) {
        throw EClipError(path, e.what());
      }
      TMemoryStream stream;
      WriteCellsStream(&stream, ComPtr<IUnknown>(cells.get()));
      offers.push_back({"KuvCells", std::string(static_cast<const char*>(stream.Memory()),
                                                static_cast<size_t>(stream.Size()))});
      break;
    }
    case fkRtf:
      throw EClipError(path, "rich text is an output format only (the package reads no RTF)");
    case fkHtml:
      offers.push_back({"HTML Format", HtmlClipboardBlock(CheckedUtf8Text(path, bytes))});
      break;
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

std::string FileBytesFromClipboard(const std::string& path, TClipFileKind kind,
                                   const std::string& formatName, const std::string& bytes) {
  switch (kind) {
    case fkText:
      if (formatName == "CF_UNICODETEXT") {
        WideString w;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
          char16_t u = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                             static_cast<unsigned char>(bytes[i + 1]) << 8);
          if (u == 0) break;
          w += u;
        }
        return WideToUtf8(w);
      } else {
        return WideToUtf8(AnsiToWide(String(bytes.substr(0, bytes.find('\0')))));
      }
    case fkRtf:
      return bytes.substr(0, bytes.find('\0'));
    case fkHtml: {
      // The document after the header lines (which hold no markup).
      const std::string text = bytes.substr(0, bytes.find('\0'));
      const size_t start = text.find('<');
      return start == std::string::npos ? std::string() : text.substr(start);
    }
    case fkXls: case fkCells:
      return bytes;
    case fkJson: {
      ComPtr<IkuvCells> cells = ReadCellsStream(bytes.data(), bytes.size());
      if (!cells) throw EClipError(path, "the KuvCells data names no known cells");
      try {
        return TableToJson(cells.get());
      } catch (const EClipError& e) {
        throw EClipError(path, std::string("cannot hold the table: ") + e.what());
      }
    }
  }
  return bytes;
}

std::string ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw EClipError(path, std::strerror(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    throw EClipError(path, std::strerror(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EClipError(path, S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file");
  }
  if (st.st_size > kMaxFileSize) {
    ::close(fd);
    throw EClipError(path, "too large (more than 1 GiB)");
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      throw EClipError(path, std::strerror(err));
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
    if (bytes.size() > static_cast<size_t>(kMaxFileSize)) {
      ::close(fd);
      throw EClipError(path, "too large (more than 1 GiB)");
    }
  }
  ::close(fd);
  return bytes;
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = (slash == std::string::npos ? "" : dir) + "." + base + ".kuvclip-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) throw EClipError(path, std::string("cannot create a file beside it: ") + std::strerror(errno));
  auto fail = [&](int err) {
    ::close(fd);
    ::unlink(temp.c_str());
    throw EClipError(path, std::strerror(err));
  };
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    done += static_cast<size_t>(n);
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
