#include "ole/desktop_formats.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "ole/clipboard_formats.h"
#include "ole/html_clipboard.h"
#include "rtl/codepage.h"
#include "rtl/little_endian.h"

namespace {

enum TConversion { cvText, cvBytes, cvHtml, cvUriList };

struct TMapping {
  CLIPFORMAT standard;  // a predefined format, or 0 for Name
  const char* name;     // a registered format's name
  TConversion conversion;
  const char* targets[4];
};

const char kKuvamoPrefix[] = "application/x-kuvamo;windows_formatname=\"";
const char kOfficePrefix[] = "application/x-openoffice-";
const char kFormatNameKey[] = ";windows_formatname=\"";

const TMapping kMappings[] = {
    {CF_UNICODETEXT, nullptr, cvText, {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING"}},
    {CF_TEXT, nullptr, cvText, {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING"}},
    {0, "Rich Text Format", cvBytes, {"text/rtf"}},
    {0, "HTML Format", cvHtml, {"text/html"}},
    {CF_HDROP, nullptr, cvUriList, {"text/uri-list"}},
    // LibreOffice's own names for the formats it exchanges with these programs.
    {0, "Biff8", cvBytes, {"application/x-openoffice-biff-8;windows_formatname=\"Biff8\""}},
    {0, "Biff5", cvBytes, {"application/x-openoffice-biff5;windows_formatname=\"Biff5\""}},
    {0, "Sylk", cvBytes, {"application/x-openoffice-sylk;windows_formatname=\"Sylk\""}},
    {0, "DIF", cvBytes, {"application/x-openoffice-dif;windows_formatname=\"DIF\""}},
    {0, "Link", cvBytes, {"application/x-openoffice-link;windows_formatname=\"Link\""}},
    {0, "Netscape Bookmark", cvBytes, {"application/x-openoffice-netscape-bookmark;windows_formatname=\"Netscape Bookmark\""}},
    {0, "FileContents", cvBytes, {"application/x-openoffice-filecontent;windows_formatname=\"FileContents\""}},
};

bool SameText(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// Targets are compared without regard to case or blanks around the parameter.
std::string Normalized(const std::string& target) {
  std::string out;
  for (char c : target)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

const TMapping* MappingOf(CLIPFORMAT format) {
  for (const TMapping& m : kMappings) {
    if (m.standard && m.standard == format) return &m;
    if (!m.standard && format >= 0xC000 && SameText(GetClipboardFormatNameA(format), m.name)) return &m;
  }
  return nullptr;
}

const TMapping* MappingOfName(const std::string& name) {
  for (const TMapping& m : kMappings)
    if (!m.standard && SameText(name, m.name)) return &m;
  return nullptr;
}

// The format name a ...;windows_formatname="N" target carries; empty when it carries none or
// one that is not a plain name.
std::string CarriedFormatName(const std::string& target) {
  std::string t = Normalized(target);
  size_t key = std::string::npos;
  if (t.size() > sizeof(kKuvamoPrefix) - 1 && SameText(t.substr(0, sizeof(kKuvamoPrefix) - 1), kKuvamoPrefix))
    key = sizeof(kKuvamoPrefix) - 1;
  else if (SameText(t.substr(0, sizeof(kOfficePrefix) - 1), kOfficePrefix)) {
    size_t at = target.find(kFormatNameKey);
    if (at == std::string::npos) return {};
    // The name is taken from the target as written: it may hold blanks.
    size_t start = at + sizeof(kFormatNameKey) - 1;
    if (target.size() < start + 2 || target.back() != '"') return {};
    std::string name = target.substr(start, target.size() - start - 1);
    for (unsigned char c : name)
      if (c < 0x20 || c == '"' || c == 0x7F) return {};
    return name.size() <= 255 ? name : std::string();
  }
  if (key == std::string::npos) return {};
  size_t start = target.find('"');
  if (start == std::string::npos || target.size() < start + 3 || target.back() != '"') return {};
  std::string name = target.substr(start + 1, target.size() - start - 2);
  for (unsigned char c : name)
    if (c < 0x20 || c == '"' || c == 0x7F) return {};
  return name.size() <= 255 ? name : std::string();
}

// Bytes up to the first zero (the terminator clipboard text and rich text carry).
std::string UpToZero(const std::string& bytes) {
  size_t z = bytes.find('\0');
  return z == std::string::npos ? bytes : bytes.substr(0, z);
}

WideString WideUpToZero(const std::string& bytes) {
  WideString w;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    char16_t c = static_cast<char16_t>(le::LoadU16(bytes.data() + i));
    if (!c) break;
    w += c;
  }
  return w;
}

std::string WideBytes(const WideString& w) {
  std::string out;
  out.reserve(w.size() * 2 + 2);
  for (char16_t c : w) {
    le::AppendU16(out, c);
  }
  out.append(2, '\0');
  return out;
}

bool IsLatin1Target(const std::string& target) { return target == "STRING"; }

WideString Latin1ToWide(const std::string& s) {
  WideString w;
  for (unsigned char c : s) w += static_cast<char16_t>(c);
  return w;
}

std::string WideToLatin1(const WideString& w) {
  std::string out;
  for (size_t i = 0; i < w.size(); ++i) {
    char16_t c = w[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) ++i;
    out += c <= 0xFF ? static_cast<char>(c) : '?';
  }
  return out;
}

// Text for X11 programs, which end lines with a line feed alone: each CR LF becomes LF.
WideString WithDesktopLineEnds(const WideString& text) {
  WideString out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) out += text[i];
  return out;
}

// Text from X11 programs with the platform's line ends: a line feed that ends a line gets a
// carriage return before it. A line feed inside a quoted field (a cell holding lines, as
// spreadsheet programs write it) stays bare, so that the table reader keeps it inside the
// cell: a field is quoted when it opens with a double or single quote that is not doubled, up
// to its closing quote (two quotes stand for one), a tab or a line end.
WideString WithPlatformLineEnds(const WideString& text) {
  WideString out;
  out.reserve(text.size() + text.size() / 16);
  char16_t quote = 0;  // the quote of the quoted field the text is in, or 0
  bool fieldStart = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const char16_t next = i + 1 < text.size() ? text[i + 1] : u'\0';
    bool startsNext = false;
    if (c == u'\t') {
      quote = 0;
      startsNext = true;
    } else if (c == u'\r') {
      // Before a line feed the line feed ends the line.
      if (next != u'\n') {
        quote = 0;
        startsNext = true;
      }
    } else if (c == u'\n') {
      const bool afterCr = i > 0 && text[i - 1] == u'\r';
      if (afterCr || !quote) {
        if (!afterCr) out += u'\r';
        quote = 0;
        startsNext = true;
      }
    } else if (quote && c == quote) {
      if (next == quote) {
        out += c;
        ++i;
      } else {
        quote = 0;
      }
    } else if ((c == u'"' || c == u'\'') && fieldStart && next != c) {
      quote = c;
    }
    out += c;
    fieldStart = startsNext;
  }
  return out;
}

// The document of an "HTML Format" block (its fragment when the header frames no document;
// the whole text when there is no header), for programs that read plain HTML.
bool HtmlFromFormat(const std::string& raw, std::string& out) {
  const THtmlFormatHeader h = ReadHtmlFormatHeader(raw.data(), raw.size());
  if (h.Found && h.HasDocument) {
    out = raw.substr(h.StartHtml, h.EndHtml - h.StartHtml);
  } else if (h.Found && h.HasFragment) {
    out = raw.substr(h.StartFragment, h.EndFragment - h.StartFragment);
  } else if (!h.Found && std::memchr(raw.data(), '<', h.TextSize)) {
    out = raw.substr(0, h.TextSize);
  } else {
    return false;
  }
  return true;
}

size_t FindNoCase(const std::string& hay, const char* needle, size_t from = 0) {
  const size_t n = std::strlen(needle);
  for (size_t i = from; i + n <= hay.size(); ++i) {
    size_t k = 0;
    while (k < n && std::tolower(static_cast<unsigned char>(hay[i + k])) ==
                        std::tolower(static_cast<unsigned char>(needle[k])))
      ++k;
    if (k == n) return i;
  }
  return std::string::npos;
}

bool HtmlToFormat(const std::string& raw, std::string& out) {
  std::string html;
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF && static_cast<unsigned char>(raw[1]) == 0xFE)
    html = WideToUtf8(WideUpToZero(raw.substr(2)));
  else
    html = UpToZero(raw);
  if (html.compare(0, 3, "\xEF\xBB\xBF") == 0) html.erase(0, 3);
  if (html.empty()) return false;
  // The fragment: between the fragment markers when the document has them, else the body.
  size_t fragStart = 0, fragEnd = html.size();
  size_t mark = html.find("<!--StartFragment-->");
  size_t markEnd = html.find("<!--EndFragment-->");
  if (mark != std::string::npos && markEnd != std::string::npos && markEnd > mark) {
    fragStart = mark + 20;
    fragEnd = markEnd;
  } else if (size_t body = FindNoCase(html, "<body"); body != std::string::npos) {
    size_t close = html.find('>', body);
    size_t bodyEnd = FindNoCase(html, "</body", body);
    if (close != std::string::npos) fragStart = close + 1;
    if (bodyEnd != std::string::npos && bodyEnd >= fragStart) fragEnd = bodyEnd;
  }
  out.clear();
  AppendHtmlFormatHeader(out, html.size(), fragStart, fragEnd);
  out += html;
  out += '\0';
  return true;
}

// Percent-encoding of a path for a file URI: unreserved characters and '/' stay.
std::string FileUri(const std::string& utf8Path) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : utf8Path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// The path of a local file URI; false for other URIs and malformed escapes.
bool PathOfFileUri(const std::string& uri, std::string& path) {
  std::string rest;
  if (uri.compare(0, 8, "file:///") == 0) rest = uri.substr(7);
  else if (uri.compare(0, 17, "file://localhost/") == 0) rest = uri.substr(16);
  else return false;
  path.clear();
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    if (i + 2 >= rest.size() || !std::isxdigit(static_cast<unsigned char>(rest[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(rest[i + 2])))
      return false;
    int v = std::stoi(rest.substr(i + 1, 2), nullptr, 16);
    if (v == 0) return false;
    path += static_cast<char>(v);
    i += 2;
  }
  return !path.empty();
}

// DROPFILES (20 bytes: offset of the names, drop point, non-client flag, wide flag) and the
// names after it, each ended by a zero, with one more zero after the last.
bool UriListFromDropFiles(const std::string& bytes, std::string& out) {
  if (bytes.size() < 20) return false;
  uint32_t offset = le::LoadU32(bytes.data());
  bool wide = le::LoadU32(bytes.data() + 16) != 0;
  if (offset < 20 || offset > bytes.size()) return false;
  out.clear();
  size_t pos = offset;
  for (;;) {
    std::string name;
    if (wide) {
      WideString w;
      for (;;) {
        if (pos + 1 >= bytes.size()) return false;
        char16_t c = static_cast<char16_t>(le::LoadU16(bytes.data() + pos));
        pos += 2;
        if (!c) break;
        w += c;
      }
      name = WideToUtf8(w);
    } else {
      size_t z = bytes.find('\0', pos);
      if (z == std::string::npos) return false;
      name = WideToUtf8(AnsiToWide(bytes.substr(pos, z - pos)));
      pos = z + 1;
    }
    if (name.empty()) break;
    out += FileUri(name) + "\r\n";
  }
  return !out.empty();
}

bool DropFilesFromUriList(const std::string& list, std::string& out) {
  std::vector<WideString> names;
  size_t pos = 0;
  while (pos < list.size()) {
    size_t eol = list.find('\n', pos);
    std::string line = list.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    pos = eol == std::string::npos ? list.size() : eol + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::string path;
    if (PathOfFileUri(line, path)) names.push_back(Utf8ToWide(path));
  }
  if (names.empty()) return false;
  out.clear();
  le::AppendU32(out, 20);
  le::AppendU32(out, 0);
  le::AppendU32(out, 0);
  le::AppendU32(out, 0);
  le::AppendU32(out, 1);
  for (const WideString& n : names) {
    std::string b = WideBytes(n);
    out += b;
  }
  out.append(2, '\0');
  return true;
}

bool TextFrom(CLIPFORMAT format, const std::string& bytes, WideString& text) {
  if (format == CF_UNICODETEXT) text = WideUpToZero(bytes);
  else if (format == CF_TEXT) text = AnsiToWide(UpToZero(bytes));
  else return false;
  return true;
}

}  // namespace

std::vector<std::string> DesktopTargetsFor(CLIPFORMAT format) {
  std::vector<std::string> out;
  if (const TMapping* m = MappingOf(format)) {
    for (const char* t : m->targets)
      if (t) out.push_back(t);
    return out;
  }
  String name = GetClipboardFormatNameA(format);
  if (format < 0xC000 || name.empty()) return out;
  for (unsigned char c : name)
    if (c < 0x20 || c == '"' || c == 0x7F) return out;
  out.push_back(std::string(kKuvamoPrefix) + name + "\"");
  return out;
}

std::vector<CLIPFORMAT> ClipboardFormatsForTarget(const std::string& target) {
  std::string t = Normalized(target);
  for (const TMapping& m : kMappings)
    for (const char* candidate : m.targets)
      if (candidate && SameText(t, candidate)) {
        if (m.conversion == cvText) return {CF_UNICODETEXT, CF_TEXT};
        CLIPFORMAT f = m.standard ? m.standard : static_cast<CLIPFORMAT>(RegisterClipboardFormatA(m.name));
        return {f};
      }
  std::string name = CarriedFormatName(target);
  // A name the table carries under a target of its own (HTML, rich text) is read from that
  // target only: LibreOffice's variants under these names hold other bytes.
  if (name.empty() || MappingOfName(name)) return {};
  return {static_cast<CLIPFORMAT>(RegisterClipboardFormatA(name.c_str()))};
}

int TargetRank(CLIPFORMAT format, const std::string& target) {
  std::vector<CLIPFORMAT> formats = ClipboardFormatsForTarget(target);
  bool gives = false;
  for (CLIPFORMAT f : formats) gives = gives || f == format;
  if (!gives) return -1;
  if (const TMapping* m = MappingOf(format)) {
    std::string t = Normalized(target);
    for (int i = 0; i < 4; ++i)
      if (m->targets[i] && SameText(t, m->targets[i])) return i;
  }
  return 0;
}

bool ConvertToTarget(CLIPFORMAT format, const std::string& target, const std::string& bytes, std::string& out) {
  const TMapping* m = MappingOf(format);
  TConversion conversion = m ? m->conversion : cvBytes;
  switch (conversion) {
    case cvText: {
      WideString text;
      if (!TextFrom(format, bytes, text)) return false;
      text = WithDesktopLineEnds(text);
      out = IsLatin1Target(target) ? WideToLatin1(text) : WideToUtf8(text);
      return true;
    }
    case cvHtml: return HtmlFromFormat(bytes, out);
    case cvUriList: return UriListFromDropFiles(bytes, out);
    case cvBytes:
      out = m && m->name && std::strcmp(m->name, "Rich Text Format") == 0 ? UpToZero(bytes) : bytes;
      return true;
  }
  return false;
}

bool ConvertFromTarget(const std::string& target, CLIPFORMAT format, const std::string& bytes, std::string& out) {
  if (TargetRank(format, target) < 0) return false;
  const TMapping* m = MappingOf(format);
  TConversion conversion = m ? m->conversion : cvBytes;
  switch (conversion) {
    case cvText: {
      WideString text = WithPlatformLineEnds(IsLatin1Target(target) ? Latin1ToWide(UpToZero(bytes))
                                                                    : Utf8ToWide(UpToZero(bytes)));
      if (format == CF_UNICODETEXT) {
        out = WideBytes(text);
      } else {
        out = WideToAnsi(text);
        out += '\0';
      }
      return true;
    }
    case cvHtml: return HtmlToFormat(bytes, out);
    case cvUriList: return DropFilesFromUriList(bytes, out);
    case cvBytes:
      out = bytes;
      if (m && m->name && std::strcmp(m->name, "Rich Text Format") == 0) out = UpToZero(bytes) + '\0';
      return true;
  }
  return false;
}
