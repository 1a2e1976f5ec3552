// Private to src/formats (the text engine): not part of the installed package.
// The text parser's scanning: a text split into lines and the fields of a line found, with
// fields that begin with a quote character taken as quoted only when their closing quote ends
// them. Plain bytes are skipped a word at a time, and a whole 64-byte block at a time while no
// field starts with a quote; the blocks are marked by a portable routine or by the processor's
// vector instructions, which give the same marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One line of a text: its first byte and its length, its line break excluded.
struct TTextLine {
  size_t Start;
  size_t Length;
};

// The bytes of a 64-byte block that the split looks at, one bit per byte (bit i: byte i).
struct TBlockMarks {
  uint64_t Tabs;
  uint64_t LineFeeds;
  uint64_t CarriageReturns;
  uint64_t Quotes;  // double and single quotes
};

// How 64-byte blocks are marked.
enum class TBlockMarking {
  Portable,  // eight bytes at a time in 64-bit words, on any processor
  Vector,    // the processor's vector instructions; the fastest, where there are any
};

// The fastest marking this processor has.
TBlockMarking FastestBlockMarking();
// The marks of the 64 bytes at Block.
TBlockMarks MarkBlock(const char* Block, TBlockMarking Marking);

// Splits Text[0, Size) into lines and returns the most fields a line has (at least 1). A line
// ends at LF, at CR LF and at a CR on its own, and a field at a tab or a line break, except
// inside a quoted field: one that begins with a quote character (" or ') whose closing quote
// ends the field (a tab, a line break or the end of the text follows); its tabs and line breaks
// are its own. A field whose quote never closes, or closes before more text, is plain. No line
// is added for the end of the text after a final line break. Marking chooses how blocks are
// marked; the result is the same for each.
size_t SplitTextLines(const char* Text, size_t Size, std::vector<TTextLine>& Lines,
                      TBlockMarking Marking = FastestBlockMarking());

inline bool IsQuoteChar(char c) { return c == '"' || c == '\''; }

// The first tab in [P, End), or End.
const char* NextTab(const char* P, const char* End);

// Finds the closing quote of fields that begin with a quote character Q: the first Q after the
// opening one that is not one of a pair (Q Q stands for one Q inside the field), before End.
// What a search found is remembered, so that the fields of a text are searched in linear time
// all together, however many of them open with a quote that closes far away or never.
class TQuoteFinder {
 public:
  explicit TQuoteFinder(const char* End) : FEnd(End) {}

  // The closing quote of the field that opens with the quote at F; nullptr when none.
  const char* Closing(const char* F);

 private:
  struct Memo {
    const char* From = nullptr;   // a search started here, outside a run of quotes
    const char* Found = nullptr;  // and found this closing quote (nullptr: none)
  };

  const char* Search(const char* I, char Q) const;

  const char* FEnd;
  Memo FMemo[2];
};
