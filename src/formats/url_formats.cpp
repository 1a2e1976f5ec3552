#include "formats/url_formats.h"

#include <algorithm>
#include <cstring>

#include "cells/cells.h"
#include "ole/clipboard_formats.h"
#include "ole/global_memory.h"
#include "rtl/codepage.h"
#include "rtl/sysutils.h"
#include "shell/file_group.h"

namespace {

constexpr const char* kShortcutHead = "[InternetShortcut]\nURL=";
constexpr const char* kShortcutTail = "\n";
// The size of the shortcut file beyond its anchor.
constexpr size_t kShortcutExtra = 24;
// Longest file name the group names: its field less the terminator.
constexpr size_t kMaxTitleName = MAX_PATH - 1;

// Data as a link; the run time's interface error for nil or anything else.
ComPtr<IkuvLink> LinkOf(IUnknown* data) {
  ComPtr<IkuvLink> link;
  if (!data || !Supports<IkuvLink>(data, &link)) RaiseIntfCastError();
  return link;
}

String ShortcutText(const String& anchor) { return kShortcutHead + anchor + kShortcutTail; }

// The longest cut of S to at most Max bytes that ends on a whole character of the ANSI code
// page (UTF-8 is the page whose characters can take more than one byte).
String CutOnCharacter(const String& s, size_t max) {
  if (s.size() <= max) return s;
  size_t n = max;
  if (GetACP() == CP_UTF8)
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// The text of a zero-terminated field of at most Size bytes.
String FieldText(const void* p, size_t size) {
  const auto* text = static_cast<const char*>(p);
  return String(text, strnlen(text, size));
}

// Splits Text into its first two lines (a line ends at CR, LF or CR LF).
template <class S>
void FirstTwoLines(const S& text, S& first, S& second) {
  auto lineEnd = [&](size_t from) {
    size_t end = from;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    return end;
  };
  auto next = [&](size_t end) {
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') return end + 2;
    return end + 1;
  };
  const size_t e1 = lineEnd(0);
  first = text.substr(0, e1);
  second.clear();
  if (e1 >= text.size()) return;
  const size_t s2 = next(e1);
  if (s2 >= text.size()) return;
  second = text.substr(s2, lineEnd(s2) - s2);
}

// The 8-bit form of a URL given in UTF-16: the characters the ANSI code page holds as they
// are, each other one percent-encoded as UTF-8 (as an IRI maps to a URI), so that the link
// never names another address through a look-alike letter or a "?". False for text with a
// lone surrogate, which names no address at all.
bool UrlToAnsi(const WideString& url, String& out) {
  static const char* const kHex = "0123456789ABCDEF";
  bool lost = false;
  out = WideToAnsiEx(url, CP_ACP, WC_NO_BEST_FIT_CHARS, '?', &lost);
  if (!lost) return true;
  out.clear();
  for (size_t i = 0; i < url.size();) {
    const size_t from = i;
    bool lone = false;
    const uint32_t cp = CodePointAt(url.data(), url.size(), i, &lone);
    if (lone) {
      out.clear();
      return false;
    }
    bool missing = false;
    const String held = WideToAnsiEx(url.data() + from, i - from, CP_ACP, WC_NO_BEST_FIT_CHARS, '?', &missing);
    if (!missing) {
      out += held;
      continue;
    }
    String utf8;
    AppendUtf8(utf8, cp);
    for (unsigned char b : utf8) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return true;
}

// The zero-terminated UTF-16 text of a block of Size bytes (all of it when it has no zero).
WideString UnicodeBlockText(const void* p, size_t size) {
  WideString text(size / 2, u'\0');
  std::memcpy(text.data(), p, text.size() * 2);
  text.resize(std::min(text.size(), text.find(u'\0')));
  return text;
}

// Name without an extension ".url" in any case; any other name unchanged.
String WithoutUrlExtension(const String& name) {
  const size_t dot = name.find_last_of(".\\/:");
  if (dot == String::npos || name[dot] != '.') return name;
  return SameText(name.substr(dot), ".url") ? name.substr(0, dot) : name;
}

// Renders as TkuvOutText does, except that a caller's block too small for the whole of what
// the format writes is refused instead of being filled with a cut link. With ZeroOptional the
// zero after the string is written only when the block has room for it: a descriptor block is
// whole at its structure's size.
HRESULT RenderWhole(TkuvOutText& format, const ComPtr<IUnknown>& data, const FORMATETC& fe, STGMEDIUM& medium,
                    bool getHere, bool zeroOptional = false) {
  if (getHere && format.ValidFormatEtc(fe)) {
    const String s = format.GetString(data.get());
    const size_t needed = zeroOptional ? s.size() : static_cast<size_t>(format.BufferSize(s));
    if (medium.tymed != TYMED_HGLOBAL || GlobalSize(medium.hGlobal) < needed) return DV_E_STGMEDIUM;
  }
  return format.TkuvOutText::GetData(data, fe, medium, getHere);
}

}  // namespace

// TkuvInURL

TkuvInURL::TkuvInURL(TComponent* AOwner)
    : TkuvInCustomFormat(AOwner),
      FFileGroupDescriptorFormat(RegisterClipboardFormatA(CFSTR_FILEDESCRIPTORA)),
      FHtmlFormat(RegisterClipboardFormatA("text/html")) {
  SetFormatName("UniformResourceLocator");
  SetPasteSpecialName("Uniform Resource Locator");
  SetPasteSpecialResult("URL");
}

ComPtr<IUnknown> TkuvInURL::SetData(const ComPtr<IDataObject>& DataObject) {
  ComPtr<IUnknown> data;
  if (!DataObject) return data;
  String anchor, text;
  FORMATETC fe = FormatEtc();
  // A browser that offers HTML writes the link as UTF-16 lines; the HTML itself is not read.
  FORMATETC html = fe;
  html.cfFormat = static_cast<CLIPFORMAT>(FHtmlFormat);
  bool htmlPresent = false;
  ReadGlobalData(DataObject, html, [&](const void*, size_t) {
    htmlPresent = true;
    return ComPtr<IUnknown>();
  });
  ReadGlobalData(DataObject, fe, [&](const void* p, size_t size) {
    if (htmlPresent) {
      WideString url, title;
      FirstTwoLines(UnicodeBlockText(p, size), url, title);
      if (UrlToAnsi(url, anchor)) text = WideToAnsi(title);
    } else {
      anchor = FieldText(p, size);
    }
    return ComPtr<IUnknown>();
  });
  if (!anchor.empty() && text.empty()) {
    FORMATETC group = fe;
    group.cfFormat = static_cast<CLIPFORMAT>(FFileGroupDescriptorFormat);
    ReadGlobalData(DataObject, group, [&](const void* p, size_t size) {
      // Only a group whose count the block holds names a first file.
      UINT count;
      if (size < offsetof(FILEGROUPDESCRIPTORA, fgd)) return ComPtr<IUnknown>();
      std::memcpy(&count, p, sizeof count);
      if (count != 0 && offsetof(FILEGROUPDESCRIPTORA, fgd) + uint64_t{count} * sizeof(FILEDESCRIPTORA) <= size)
        text = FieldText(static_cast<const char*>(p) + offsetof(FILEGROUPDESCRIPTORA, fgd) +
                             offsetof(FILEDESCRIPTORA, cFileName),
                         MAX_PATH);
      return ComPtr<IUnknown>();
    });
  }
  if (anchor.empty()) return data;
  auto* link = new TkuvLink;
  data = link->AsUnknown();
  link->SetAnchor(anchor);
  link->SetText(WithoutUrlExtension(text));
  return data;
}

// TkuvInURLNetscape4

TkuvInURLNetscape4::TkuvInURLNetscape4(TComponent* AOwner) : TkuvInCustomFormat(AOwner) {
  SetFormatName("Netscape Bookmark");
  SetPasteSpecialName("Netscape Bookmark");
  SetPasteSpecialResult("URL");
}

ComPtr<IUnknown> TkuvInURLNetscape4::SetData(const ComPtr<IDataObject>& DataObject) {
  return ReadGlobalData(DataObject, [](const void* block, size_t size) {
    const auto* p = static_cast<const char*>(block);
    auto* link = new TkuvLink;
    ComPtr<IUnknown> data(link->AsUnknown());
    link->SetAnchor(FieldText(p, std::min(size, kuvBookmarkFieldSize)));
    if (size > kuvBookmarkFieldSize)
      link->SetText(FieldText(p + kuvBookmarkFieldSize, std::min(size - kuvBookmarkFieldSize, kuvBookmarkFieldSize)));
    return data;
  });
}

// TkuvOutURL

TkuvOutURL::TkuvOutURL(TComponent* AOwner) : TkuvOutText(AOwner, "UniformResourceLocator") {}

HRESULT TkuvOutURL::GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                            bool GetHere) {
  return RenderWhole(*this, Data, FormatEtc, Medium, GetHere);
}

String TkuvOutURL::GetString(IUnknown* Data) {
  return LinkOf(Data)->GetAnchor();
}

// TkuvOutURLShortcut

TkuvOutURLShortcut::TkuvOutURLShortcut(TComponent* AOwner) : TkuvOutText(AOwner, CFSTR_FILECONTENTS) {}

HRESULT TkuvOutURLShortcut::GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                                    bool GetHere) {
  return RenderWhole(*this, Data, FormatEtc, Medium, GetHere);
}

String TkuvOutURLShortcut::GetString(IUnknown* Data) {
  return ShortcutText(LinkOf(Data)->GetAnchor());
}

Integer TkuvOutURLShortcut::BufferSize(const String& S) { return static_cast<Integer>(S.size()); }

void TkuvOutURLShortcut::StringToBuffer(void* Buffer, const String& S, Integer Size) {
  if (Size <= 0) return;
  std::memcpy(Buffer, S.data(), std::min(S.size(), static_cast<size_t>(Size)));
}

// TkuvOutURLShortcutTitle

TkuvOutURLShortcutTitle::TkuvOutURLShortcutTitle(TComponent* AOwner)
    : TkuvOutText(AOwner, CFSTR_FILEDESCRIPTORA) {}

HRESULT TkuvOutURLShortcutTitle::GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc,
                                         STGMEDIUM& Medium, bool GetHere) {
  return RenderWhole(*this, Data, FormatEtc, Medium, GetHere, true);
}

String TkuvOutURLShortcutTitle::GetString(IUnknown* Data) {
  ComPtr<IkuvLink> link = LinkOf(Data);
  FILEGROUPDESCRIPTORA group;
  group.cItems = 1;
  FILEDESCRIPTORA& d = group.fgd[0];
  d.dwFlags = FD_LINKUI | FD_FILESIZE;
  d.nFileSizeLow = static_cast<DWORD>(link->GetAnchor().size() + kShortcutExtra);
  const String name = CutOnCharacter(link->GetText() + ".URL", kMaxTitleName);
  std::memcpy(d.cFileName, name.data(), name.size());
  return String(reinterpret_cast<const char*>(&group), sizeof group);
}

void TkuvOutURLShortcutTitle::StringToBuffer(void* Buffer, const String& S, Integer Size) {
  if (Size <= 0) return;
  // The group, then the terminator that TkuvOutText's buffer size counts.
  const size_t n = std::min(S.size() + 1, static_cast<size_t>(Size));
  std::memcpy(Buffer, S.c_str(), n);
}

// TkuvOutURLNetscape4

TkuvOutURLNetscape4::TkuvOutURLNetscape4(TComponent* AOwner) : TkuvOutCustomFormat(AOwner) {
  SetFormatName("Netscape Bookmark");
}

HRESULT TkuvOutURLNetscape4::GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                                     bool GetHere) {
  if (!ValidFormatEtc(FormatEtc)) return DV_E_FORMATETC;
  ComPtr<IkuvLink> link = LinkOf(Data.get());
  const String anchor = link->GetAnchor();
  const String text = link->GetText();
  // A longer anchor would run into the text's field and name another link.
  if (anchor.size() >= kuvBookmarkFieldSize) return DV_E_FORMATETC;
  if (GetHere && (Medium.tymed != TYMED_HGLOBAL || GlobalSize(Medium.hGlobal) <= anchor.size()))
    return DV_E_STGMEDIUM;
  WriteGlobalData(Medium, GetHere, kuvBookmarkSize, [&](void* p, size_t size) {
    auto* bytes = static_cast<char*>(p);
    std::memset(bytes, 0, size);
    std::memcpy(bytes, anchor.c_str(), anchor.size() + 1);
    if (text.size() < kuvBookmarkFieldSize && size > text.size() + kuvBookmarkFieldSize)
      std::memcpy(bytes + kuvBookmarkFieldSize, text.c_str(), text.size() + 1);
  });
  return S_OK;
}
