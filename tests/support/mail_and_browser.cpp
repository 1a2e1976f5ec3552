/*
 * Builds the data objects a mail program and a browser offer: a file descriptor group with
 * per-file contents, a whole message, and links in HTML and URL formats with an optional link
 * descriptor. FileGroupBlock lays out descriptors as the group format carries them and serves both
 * attachments and links.
 */
#include "support/mail_and_browser.h"

#include <cstring>

#include "ole/clipboard_formats.h"

namespace {

CLIPFORMAT Registered(const char* name) { return static_cast<CLIPFORMAT>(RegisterClipboardFormatA(name)); }

}  // namespace

FILEDESCRIPTORA MakeFileDescriptor(const std::string& name, DWORD flags) {
  FILEDESCRIPTORA d;
  d.dwFlags = flags;
  // At most the field's size of the name is copied.
  std::memcpy(d.cFileName, name.data(), std::min(name.size(), sizeof d.cFileName));
  return d;
}

std::string FileGroupBlock(const std::vector<FILEDESCRIPTORA>& descriptors) {
  // A 4-byte count followed by the descriptors back to back: two descriptors take 4 + 2 *
  // sizeof(FILEDESCRIPTORA) bytes.
  std::string block(4 + descriptors.size() * sizeof(FILEDESCRIPTORA), '\0');
  const UINT count = static_cast<UINT>(descriptors.size());
  std::memcpy(block.data(), &count, 4);
  for (size_t i = 0; i < descriptors.size(); ++i)
    std::memcpy(block.data() + 4 + i * sizeof(FILEDESCRIPTORA), &descriptors[i], sizeof(FILEDESCRIPTORA));
  return block;
}

ComPtr<TStandardDataObject> MailProgramAttachments(const std::vector<TMailAttachment>& files) {
  ComPtr<TStandardDataObject> d(new TStandardDataObject);
  std::vector<FILEDESCRIPTORA> descriptors;
  for (const TMailAttachment& f : files) descriptors.push_back(f.descriptor);
  d->Add(Registered(CFSTR_FILEDESCRIPTORA), FileGroupBlock(descriptors));
  for (size_t i = 0; i < files.size(); ++i)
    if (files[i].medium) d->Add(Registered(CFSTR_FILECONTENTS), files[i].bytes, files[i].medium, static_cast<LONG>(i));
  return d;
}

ComPtr<TStandardDataObject> MailProgramMessage(const std::string& message) {
  ComPtr<TStandardDataObject> d(new TStandardDataObject);
  d->Add(Registered("Internet Message (rfc822/rfc1522)"), message);
  return d;
}

ComPtr<TStandardDataObject> BrowserLink(const std::string& anchor, const std::string& title, bool html,
                                        const std::string& fileName) {
  ComPtr<TStandardDataObject> d(new TStandardDataObject);
  if (html) {
    d->Add(Registered("text/html"), "<a href=\"" + anchor + "\">" + title + "</a>");
    std::string lines = anchor + "\r\n" + title;
    // Each byte of the anchor, a CR LF and the title becomes one UTF-16 unit, then a terminator is
    // added, 2 bytes per unit.
    std::u16string wide(lines.begin(), lines.end());
    wide.push_back(u'\0');
    d->Add(Registered("UniformResourceLocator"),
           std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2));
  } else {
    // Without HTML the URL format holds the anchor alone followed by one zero byte.
    d->Add(Registered("UniformResourceLocator"), anchor + std::string(1, '\0'));
  }
  if (!fileName.empty())
    d->Add(Registered(CFSTR_FILEDESCRIPTORA), FileGroupBlock({MakeFileDescriptor(fileName, FD_LINKUI)}));
  return d;
}
