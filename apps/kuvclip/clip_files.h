// kuvclip's files: which kind a file is, how another program offers its contents on the
// clipboard, and how the bytes a consumer reads back from the clipboard become a file.
#pragma once

#include <string>
#include <vector>

#include "ole/ole_types.h"
#include "rtl/types.h"

enum TClipFileKind { fkText, fkXls, fkCells, fkRtf, fkJson, fkHtml };

// The kind named by Path's extension (.txt/.tsv, .xls, .kuvcells, .rtf, .json, .html/.htm, any
// case);
// EClipError "unknown extension" otherwise.
TClipFileKind FileKindOf(const std::string& path);

// The clipboard format for a name: the standard names (CF_TEXT ...) or a registered name.
CLIPFORMAT ClipboardFormatOf(const std::string& name);
// The name of a clipboard format: its standard name, its registered name, or "#n".
std::string ClipboardFormatName(CLIPFORMAT format);

// One format as another program offers it: global memory holding Bytes.
struct TClipOffer {
  std::string FormatName;
  std::string Bytes;
};

struct TOfferOptions {
  std::string Format;  // offer only this format (empty: every format the kind is offered as)
};

// How a program that opened Path would offer its contents:
// - text (UTF-8): "CF_UNICODETEXT" and "CF_TEXT" (the ANSI code page), as a text editor does;
// - a workbook: "Biff8" when it holds a Workbook stream, "Biff5" when it holds a Book stream;
// - .kuvcells: "KuvCells" as it lies; .json: the table as "KuvCells";
// - .html/.htm (UTF-8): "HTML Format", the whole document as the fragment, as a browser
//   offers a page's table.
// Raises EClipError naming Path for anything unreadable or malformed. Lost is set when a
// character has no place in the ANSI code page.
std::vector<TClipOffer> OfferForFile(const std::string& path, TClipFileKind kind,
                                     const TOfferOptions& options, bool* lost);

// The clipboard format a consumer reads to write a file of Kind (with an explicit Format:
// that one, when it can make such a file; EClipError otherwise).
std::string OutputFormatFor(const std::string& path, TClipFileKind kind, const std::string& format);
// The formats that can make a file of Kind, best first.
std::vector<std::string> OutputFormatsFor(TClipFileKind kind);
// The file contents for Kind from the bytes read in FormatName.
std::string FileBytesFromClipboard(const std::string& path, TClipFileKind kind,
                                   const std::string& formatName, const std::string& bytes);

// The whole file; EClipError naming Path when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Writes Bytes to a temporary file beside Path and renames it over Path, so that Path is
// either the old file or the whole new one; EClipError naming Path on failure.
void WriteFileAtomically(const std::string& path, const std::string& bytes);
