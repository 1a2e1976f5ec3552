// URL formats: a hyperlink (IkuvLink: anchor and text) between a control and browsers, mail
// programs and the shell, as "UniformResourceLocator", an Internet shortcut file offered as
// a one-file group, and a bookmark block.
#pragma once

#include "com/unknown.h"
#include "formats/text_formats.h"
#include "rtl/types.h"
#include "transfer/format.h"

// Size of a bookmark block, and of each of its two fields (anchor, then text).
constexpr size_t kuvBookmarkSize = 2048;
constexpr size_t kuvBookmarkFieldSize = 1024;

// Pastes and drops a link offered as "UniformResourceLocator": 8-bit text, or, when the
// object also offers "text/html", UTF-16 lines (the anchor, then the text). Without a text,
// the name of the first file of an offered "FileGroupDescriptor" is taken, less ".url".
class TkuvInURL : public TkuvInCustomFormat {
  KUV_CLASS(TkuvInURL, TkuvInCustomFormat)
 public:
  explicit TkuvInURL(TComponent* AOwner);

  // A TkuvLink, or nil when no anchor was found.
  ComPtr<IUnknown> SetData(const ComPtr<IDataObject>& DataObject) override;

  // "FileGroupDescriptor" and "text/html", registered when the format is constructed.
  UINT FileGroupDescriptorFormat() const { return FFileGroupDescriptorFormat; }
  UINT HtmlFormat() const { return FHtmlFormat; }

 private:
  UINT FFileGroupDescriptorFormat;
  UINT FHtmlFormat;
};

// Pastes and drops a link offered as a bookmark block: the anchor and the text, each in its
// own zero-terminated 1024-byte field.
class TkuvInURLNetscape4 : public TkuvInCustomFormat {
  KUV_CLASS(TkuvInURLNetscape4, TkuvInCustomFormat)
 public:
  explicit TkuvInURLNetscape4(TComponent* AOwner);

  // A TkuvLink (also when both fields are empty), or nil when the format is not offered.
  ComPtr<IUnknown> SetData(const ComPtr<IDataObject>& DataObject) override;
};

// Copies and drags a link as "UniformResourceLocator": its anchor, zero-terminated. A
// caller's block too small for all of it gets DV_E_STGMEDIUM.
class TkuvOutURL : public TkuvOutText {
  KUV_CLASS(TkuvOutURL, TkuvOutText)
 public:
  explicit TkuvOutURL(TComponent* AOwner);

  HRESULT GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                  bool GetHere) override;
  // The link's anchor; the interface error for data that is not a link.
  String GetString(IUnknown* Data) override;
};

// Copies and drags a link as the contents of an Internet shortcut file ("FileContents"):
// "[InternetShortcut]", then "URL=" and the anchor, lines ended by a line feed, no
// terminator. Offered together with TkuvOutURLShortcutTitle.
class TkuvOutURLShortcut : public TkuvOutText {
  KUV_CLASS(TkuvOutURLShortcut, TkuvOutText)
 public:
  explicit TkuvOutURLShortcut(TComponent* AOwner);

  HRESULT GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                  bool GetHere) override;
  String GetString(IUnknown* Data) override;
  // The text's length: the file has no terminator.
  Integer BufferSize(const String& S) override;
  // The bytes as they are, at most Size of them.
  void StringToBuffer(void* Buffer, const String& S, Integer Size) override;
};

// Copies and drags the one-file group ("FileGroupDescriptor") that names the shortcut file
// of TkuvOutURLShortcut after the link's text: "<text>.URL", with its size and the link
// interface flag, followed by one zero byte.
class TkuvOutURLShortcutTitle : public TkuvOutText {
  KUV_CLASS(TkuvOutURLShortcutTitle, TkuvOutText)
 public:
  explicit TkuvOutURLShortcutTitle(TComponent* AOwner);

  HRESULT GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                  bool GetHere) override;
  // The 336-byte group.
  String GetString(IUnknown* Data) override;
  // The group and the zero byte after it, at most Size bytes.
  void StringToBuffer(void* Buffer, const String& S, Integer Size) override;
};

// Copies and drags a link as a bookmark block: 2048 bytes, the anchor in the first 1024,
// the text in the second, each zero-terminated. An anchor that does not fit its field is not
// rendered (DV_E_FORMATETC); a text that does not fit is left out.
class TkuvOutURLNetscape4 : public TkuvOutCustomFormat {
  KUV_CLASS(TkuvOutURLNetscape4, TkuvOutCustomFormat)
 public:
  explicit TkuvOutURLNetscape4(TComponent* AOwner);

  HRESULT GetData(const ComPtr<IUnknown>& Data, const FORMATETC& FormatEtc, STGMEDIUM& Medium,
                  bool GetHere) override;
};
