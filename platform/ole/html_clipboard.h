// "HTML Format", the platform's HTML clipboard format: a header of "Key:offset" lines
// (Version, StartHTML, EndHTML, StartFragment, EndFragment) before the UTF-8 document, with
// every offset counted from the block's first byte.
#pragma once

#include <cstddef>
#include <string>

// Appends the header for a document of DocumentSize bytes whose fragment lies at
// [FragmentStart, FragmentEnd) of the document; the document is to follow it in Out.
// Offsets are written as ten digits, so the header's size does not depend on them.
void AppendHtmlFormatHeader(std::string& Out, size_t DocumentSize, size_t FragmentStart, size_t FragmentEnd);

// What the header of a block says, each offset checked against the block. The text is the
// block up to its first NUL; the header is its leading "Key:value" lines (at most a few
// kilobytes, ended by the markup or by a line that is no such line).
struct THtmlFormatHeader {
  bool Found = false;       // the header has its Version line
  size_t TextSize = 0;      // bytes before the block's first NUL (all of them when it has none)
  size_t HeaderSize = 0;    // bytes of the header's lines
  // StartHTML and EndHTML are numbers that frame a document after the header, in the text.
  bool HasDocument = false;
  size_t StartHtml = 0, EndHtml = 0;
  // StartFragment and EndFragment are numbers that frame a fragment after the header, in
  // the text.
  bool HasFragment = false;
  size_t StartFragment = 0, EndFragment = 0;
  // Every offset line holds a number, and those given lie in order: header, StartHTML,
  // StartFragment, EndFragment, EndHTML, end of the text (-1 says an offset is not given).
  bool Sound = false;
};

// Reads the header at the start of the Size bytes at P (P may be nil when Size is 0).
THtmlFormatHeader ReadHtmlFormatHeader(const char* P, size_t Size);
