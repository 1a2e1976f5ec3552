#include "formats/text_scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "formats/word_bytes.h"
#include "rtl/exceptions.h"

// The vector marking is SSE2's, which every x86-64 processor has; elsewhere the portable
// marking stands in for it.
#if defined(__SSE2__)
#include <emmintrin.h>
#define KUV_TEXT_SCANNER_SSE2 1
#endif

namespace {

constexpr char kTab = '\t';
constexpr char kLF = '\n';
constexpr char kCR = '\r';
constexpr size_t kBlock = 64;

static_assert(std::endian::native == std::endian::little, "words are read little-endian");

// Portable marking: the bytes of a word equal to c (WordBytesEqual), then gathered into one bit
// per byte.
inline uint64_t GatherHighBits(uint64_t highs) { return ((highs >> 7) * 0x0102040810204080u) >> 56; }

struct TPortableMarker {
  static TBlockMarks Mark(const char* b) {
    TBlockMarks m{0, 0, 0, 0};
    for (size_t i = 0; i < kBlock / 8; ++i) {
      uint64_t w;
      std::memcpy(&w, b + 8 * i, sizeof w);
      const unsigned shift = static_cast<unsigned>(8 * i);
      m.Tabs |= GatherHighBits(WordBytesEqual(w, kTab)) << shift;
      m.LineFeeds |= GatherHighBits(WordBytesEqual(w, kLF)) << shift;
      m.CarriageReturns |= GatherHighBits(WordBytesEqual(w, kCR)) << shift;
      m.Quotes |= GatherHighBits(WordBytesEqual(w, '"') | WordBytesEqual(w, '\'')) << shift;
    }
    return m;
  }
};

#if KUV_TEXT_SCANNER_SSE2
struct TVectorMarker {
  static constexpr bool kAvailable = true;

  // The bits of the 64 bytes in v that equal c.
  static uint64_t Equal(const __m128i (&v)[4], char c) {
    const __m128i k = _mm_set1_epi8(c);
    uint64_t m = 0;
    for (int i = 0; i < 4; ++i)
      m |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v[i], k)))) << (16 * i);
    return m;
  }

  static TBlockMarks Mark(const char* b) {
    __m128i v[4];
    for (int i = 0; i < 4; ++i) v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 16 * i));
    return {Equal(v, kTab), Equal(v, kLF), Equal(v, kCR), Equal(v, '"') | Equal(v, '\'')};
  }
};
#else
struct TVectorMarker : TPortableMarker {
  static constexpr bool kAvailable = false;
};
#endif

// The first byte in [p, end) that is a tab, a line feed or a carriage return, or end. Eight
// bytes at a time: fields are short, so most of them end within the first word.
const char* NextBreak(const char* p, const char* end) {
  while (end - p >= 8) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    // Marks every byte below 14 (a byte above a marked one may be marked too); the marked
    // bytes are then looked at one by one, lowest first.
    for (uint64_t low = (w - kWordOnes * 14) & ~w & kWordHighs; low; low &= low - 1) {
      const char* q = p + (std::countr_zero(low) >> 3);
      if (*q == kTab || *q == kLF || *q == kCR) return q;
    }
    p += 8;
  }
  while (p < end && *p != kTab && *p != kLF && *p != kCR) ++p;
  return p;
}

// Where a split stands, and the lines it found.
class TLineSplit {
 public:
  TLineSplit(const char* Text, size_t Size, std::vector<TTextLine>& Lines)
      : FText(Text), FEnd(Text + Size), FLines(Lines), FFieldStart(Text) {}

  // The block phase, then the exact one from where it stopped.
  template <class Marker>
  size_t Run() {
    SplitBlocks<Marker>();
    SplitRest();
    return FWidest;
  }

 private:
  // The current line ends at the break at At; the next line starts at Next. A line never
  // ends before it starts: a length that wrapped round would put a huge line in the table.
  void EndLine(const char* At, const char* Next) {
    if (At < FLineStart())
      throw ERangeError("The text scanner ended a line before its start, at byte " +
                        std::to_string(At - FText));
    FLines.push_back({FLineStartOffset, static_cast<size_t>(At - FLineStart())});
    FWidest = std::max(FWidest, FLineTabs + 1);
    FLineTabs = 0;
    FLineStartOffset = static_cast<size_t>(Next - FText);
    FFieldStart = Next;
  }

  const char* FLineStart() const { return FText + FLineStartOffset; }

  // 64 bytes at a time, for as long as no field starts with a quote: tabs are counted and only
  // the line breaks are visited one by one. Stops before the first block in which a field
  // starts with a quote, and before the last 64 bytes.
  template <class Marker>
  void SplitBlocks() {
    const char* b = FFieldStart;
    bool lineFeedTaken = false;  // the line feed of a CR LF pair split between two blocks
    while (static_cast<size_t>(FEnd - b) >= kBlock) {
      const TBlockMarks m = Marker::Mark(b);
      uint64_t tabs = m.Tabs;
      uint64_t breaks = (m.LineFeeds & ~uint64_t{lineFeedTaken}) | m.CarriageReturns;
      // Fields start after every tab and break, and where the current field started (in this
      // block, or in the block before when the last one ended its field).
      uint64_t fieldStarts = (tabs | breaks) << 1;
      if (FFieldStart >= b) fieldStarts |= uint64_t{1} << (FFieldStart - b);
      if (m.Quotes & fieldStarts) return;
      lineFeedTaken = false;
      while (breaks) {
        const int i = std::countr_zero(breaks);
        const uint64_t before = (uint64_t{1} << i) - 1;
        FLineTabs += static_cast<size_t>(std::popcount(tabs & before));
        tabs &= ~before;
        const char* at = b + i;
        const char* next = at + 1;
        if (*at == kCR && next < FEnd && *next == kLF) {
          ++next;
          if (i + 1 < static_cast<int>(kBlock))
            breaks &= ~(uint64_t{2} << i);
          else
            lineFeedTaken = true;
        }
        EndLine(at, next);
        breaks &= breaks - 1;
      }
      if (tabs) {
        FLineTabs += static_cast<size_t>(std::popcount(tabs));
        FFieldStart = b + (kBlock - static_cast<size_t>(std::countl_zero(tabs)));
      }
      b += kBlock;
    }
  }

  // Field by field to the end of the text, quoted fields included.
  void SplitRest() {
    TQuoteFinder quotes(FEnd);
    while (true) {
      const char* const f = FFieldStart;
      const char* p = f;
      if (f < FEnd && IsQuoteChar(*f)) {
        const char* close = quotes.Closing(f);
        if (close && (close + 1 == FEnd || close[1] == kTab || close[1] == kLF || close[1] == kCR))
          p = close + 1;
      }
      p = NextBreak(p, FEnd);
      if (p == FEnd) break;
      if (*p == kTab) {
        ++FLineTabs;
        FFieldStart = p + 1;
        continue;
      }
      EndLine(p, *p == kCR && p + 1 < FEnd && p[1] == kLF ? p + 2 : p + 1);
    }
    if (FEnd > FLineStart()) EndLine(FEnd, FEnd);
  }

  const char* const FText;
  const char* const FEnd;
  std::vector<TTextLine>& FLines;
  size_t FLineStartOffset = 0;  // the current line's first byte
  size_t FLineTabs = 0;         // the tabs seen so far in the current line
  size_t FWidest = 1;           // the fields of the widest line ended so far
  const char* FFieldStart;      // the current field's first byte
};

}  // namespace

TBlockMarking FastestBlockMarking() {
  return TVectorMarker::kAvailable ? TBlockMarking::Vector : TBlockMarking::Portable;
}

TBlockMarks MarkBlock(const char* Block, TBlockMarking Marking) {
  return Marking == TBlockMarking::Vector ? TVectorMarker::Mark(Block) : TPortableMarker::Mark(Block);
}

size_t SplitTextLines(const char* Text, size_t Size, std::vector<TTextLine>& Lines, TBlockMarking Marking) {
  TLineSplit split(Text, Size, Lines);
  return Marking == TBlockMarking::Vector ? split.Run<TVectorMarker>() : split.Run<TPortableMarker>();
}

const char* NextTab(const char* P, const char* End) {
  while (End - P >= 8) {
    uint64_t w;
    std::memcpy(&w, P, sizeof w);
    uint64_t x = w ^ (kWordOnes * kTab);
    uint64_t hit = (x - kWordOnes) & ~x & kWordHighs;
    if (hit) return P + (std::countr_zero(hit) >> 3);
    P += 8;
  }
  while (P < End && *P != kTab) ++P;
  return P;
}

// TQuoteFinder

const char* TQuoteFinder::Closing(const char* F) {
  const char q = *F;
  Memo& memo = FMemo[q == '"' ? 0 : 1];
  // Pairs are counted from the opening quote within the run of quotes that follows it; after
  // the run, every search is in step with any other that went past that point.
  const char* i = F + 1;
  const char* const run = i;
  while (i < FEnd && *i == q) ++i;
  if ((i - run) & 1) return i - 1;
  if (memo.From && memo.From <= i && (!memo.Found || i <= memo.Found)) return memo.Found;
  memo.From = i;
  memo.Found = Search(i, q);
  return memo.Found;
}

const char* TQuoteFinder::Search(const char* I, char Q) const {
  while (true) {
    const char* p = static_cast<const char*>(std::memchr(I, Q, static_cast<size_t>(FEnd - I)));
    if (!p) return nullptr;
    const char* j = p;
    while (j < FEnd && *j == Q) ++j;
    if ((j - p) & 1) return j - 1;
    I = j;
  }
}
