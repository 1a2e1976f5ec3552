// kuvclip's files: which kind a file is, how another program offers its contents on the
// clipboard, and how the bytes a consumer reads back from the clipboard become a file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ole/global_memory.h"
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

// A block of global memory shared by its holders and freed with the last of them.
using TSharedBlock = std::shared_ptr<void>;
// Takes over Block (nil: none); EClipError "out of memory" naming Path for a nil block.
TSharedBlock ShareBlock(HGLOBAL block, const std::string& path);

// One format as another program offers it: the global memory block holding it, or a
// producer that makes a new block (RenderSize bytes) for each program that asks.
struct TClipOffer {
  std::string FormatName;
  TSharedBlock Block{};
  std::function<HGLOBAL()> Render{};
  size_t RenderSize = 0;
  size_t Size() const { return Block ? GlobalSize(Block.get()) : RenderSize; }
};

struct TOfferOptions {
  std::string Format;  // offer only this format (empty: every format the kind is offered as)
};

// How a program that opened Path would offer its contents:
// - text (UTF-8, or UTF-16 with its byte order mark): "CF_UNICODETEXT" and "CF_TEXT" (the ANSI
//   code page), as a text editor does;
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
// Writes the file of Kind at Path from the Size bytes at Data read in FormatName: formats
// that are files as they stand go from the block to the file without a copy.
void WriteFileFromClipboard(const std::string& path, TClipFileKind kind,
                            const std::string& formatName, const char* data, size_t size);

// The whole file in a new movable block of global memory, with Extra zero bytes after it;
// EClipError naming Path when it cannot be read.
HGLOBAL ReadFileToGlobal(const std::string& path, size_t extra = 0);
// Writes the Size bytes at Data to a temporary file beside Path and renames it over Path, so
// that Path is either the old file or the whole new one; EClipError naming Path on failure.
void WriteFileAtomically(const std::string& path, const char* data, size_t size);
// The same for contents made a piece at a time: Produce hands each piece to the sink it gets.
using TFileSink = std::function<void(const char* data, size_t size)>;
void WriteFileAtomically(const std::string& path, const std::function<void(const TFileSink&)>& produce);
