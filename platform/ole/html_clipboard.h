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
