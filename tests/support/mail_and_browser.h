// Another program playing a mail program or a browser: the data objects they offer for an
// attachment, a whole message and a link, built as such programs build them.
#pragma once

#include <string>
#include <vector>

#include "com/unknown.h"
#include "ole/data_object.h"
#include "shell/file_group.h"

// One attached file: its descriptor and its bytes in one medium.
struct TMailAttachment {
  FILEDESCRIPTORA descriptor;   // name, flags and fields as the program fills them
  std::string bytes;            // the contents (for TYMED_ISTORAGE a compound file image)
  DWORD medium = TYMED_ISTREAM; // TYMED_ISTREAM, TYMED_HGLOBAL or TYMED_ISTORAGE; 0: none
};

// A descriptor naming Name with Flags and nothing else filled.
FILEDESCRIPTORA MakeFileDescriptor(const std::string& name, DWORD flags = 0);
// The "FileGroupDescriptor" block of the descriptors.
std::string FileGroupBlock(const std::vector<FILEDESCRIPTORA>& descriptors);

// A mail program's attachments: "FileGroupDescriptor" and "FileContents" for every file
// (lindex = its index) in its medium.
ComPtr<TStandardDataObject> MailProgramAttachments(const std::vector<TMailAttachment>& files);
// A mail program's whole message as "Internet Message (rfc822/rfc1522)".
ComPtr<TStandardDataObject> MailProgramMessage(const std::string& message);

// A browser's link: "UniformResourceLocator" as 8-bit text, or with Html as UTF-16 lines
// (the anchor, then the title) together with "text/html"; with a file name, also the
// shortcut file's group as the shell makes it ("FileGroupDescriptor" naming FileName).
ComPtr<TStandardDataObject> BrowserLink(const std::string& anchor, const std::string& title, bool html,
                                        const std::string& fileName = "");
