/*
 * Checks SplitTextLines and MarkBlock under both block markings against readings made byte by
 * byte. ReferenceSplit walks the text one byte at a time, and Split runs the code under test. Both
 * print the widest field count and each line's start and length as one string, so a mismatch shows
 * in the failure message. Fixed cases use At to put breaks, CR LF pairs and quotes on the edges of
 * 64-byte blocks, and a seeded random test covers the other offsets.
 */
#include "formats/text_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The lines and the widest line as the split states them, read byte by byte: the oracle for
// both block markings. Printed as "widest: start+length ...".
std::string ReferenceSplit(const std::string& text) {
  const size_t end = text.size();
  auto isBreak = [&](size_t i) { return text[i] == '\t' || text[i] == '\n' || text[i] == '\r'; };
  std::string out;
  // widest starts at 1, so text with no lines, such as the empty case, gives "1:"; fields is one
  // more than the tabs seen so far on the current line.
  size_t widest = 1, fields = 1, lineStart = 0, p = 0;
  while (true) {
    // One field from p: a quoted one runs to its closing quote when that quote ends it.
    if (p < end && (text[p] == '"' || text[p] == '\'')) {
      const char q = text[p];
      size_t i = p + 1;
      while (i < end && (text[i] != q || (i + 1 < end && text[i + 1] == q))) i += text[i] == q ? 2 : 1;
      // The quote closes the field only when a break or the end follows it; otherwise, as with
      // "ab"cd or an unclosed quote, p stays put and the field is read plainly, so breaks inside
      // the quotes split it.
      if (i < end && (i + 1 == end || isBreak(i + 1))) p = i + 1;
    }
    while (p < end && !isBreak(p)) ++p;
    if (p == end) break;
    // A tab keeps the line open and goes back to the top, where the next field may again be
    // quoted.
    if (text[p] == '\t') {
      ++fields;
      ++p;
      continue;
    }
    out += " " + std::to_string(lineStart) + "+" + std::to_string(p - lineStart);
    widest = std::max(widest, fields);
    fields = 1;
    // CR LF is one break of two bytes, and a lone CR or LF is one byte, so "\r\r\n" ends two
    // lines.
    p += text[p] == '\r' && p + 1 < end && text[p + 1] == '\n' ? 2 : 1;
    lineStart = p;
  }
  // Text ending in a break adds no empty last line; any bytes after the last break form one.
  if (end > lineStart) {
    out += " " + std::to_string(lineStart) + "+" + std::to_string(end - lineStart);
    widest = std::max(widest, fields);
  }
  return std::to_string(widest) + ":" + out;
}

std::string Split(const std::string& text, TBlockMarking marking) {
  std::vector<TTextLine> lines;
  const size_t widest = SplitTextLines(text.data(), text.size(), lines, marking);
  std::string out = std::to_string(widest) + ":";
  for (const TTextLine& l : lines) out += " " + std::to_string(l.Start) + "+" + std::to_string(l.Length);
  return out;
}

// Each split and marking test runs under both entries: the portable marking and whatever
// FastestBlockMarking returns.
const TBlockMarking kMarkings[] = {TBlockMarking::Portable, FastestBlockMarking()};

// n plain bytes, then tail: puts tail's first byte at offset n of the 64-byte blocks.
std::string At(size_t n, const std::string& tail) { return std::string(n, 'x') + tail; }

struct SplitCase {
  const char* name;
  std::string text;
};

// At(63, "\n") puts the break on the last byte of the first block and At(64, "\n") on the first
// byte of the second, so "CR LF split between blocks" has CR at 63 and LF at 64.
const SplitCase kSplitCases[] = {
    {"empty", ""},
    {"tabs and CR LF", "a\tb\r\nc\r\n"},
    {"LF, lone CR, CR CR LF", "a\nb\rc\r\r\nd\n\ne"},
    {"quoted line breaks and tab", "\"x\r\ny\"\t'a\tb'\nz"},
    {"quote closed before more text", "\"ab\"cd\tx\ny"},
    {"unclosed quote", "\"a\tb\nc"},
    {"doubled quotes", "\"a\"\"b\"\t\"\"\n''\t'it''s'"},
    {"exactly one block", At(63, "\n")},
    {"one block and a byte", At(64, "\n")},
    {"CR LF split between blocks", At(63, "\r\n") + At(70, "\t\n")},
    {"lone CR ending a block", At(63, "\r") + At(70, "\n")},
    {"CR at a block's end before CR LF", At(63, "\r\r\n") + At(64, "\n")},
    {"tab ending a block", At(63, "\t") + At(64, "\n")},
    {"quote opening the second block's first field", At(63, "\t\"a\nb\"") + At(64, "\n")},
    {"quote opening a line at a block's start", At(63, "\n'a\tb'") + At(64, "\n")},
    {"quote after a CR LF split between blocks", At(62, "\r\n\"q\nq\"") + At(64, "\n")},
    {"quote inside fields in every block", At(10, "a\"b\tc'd\n") + At(60, "\"\"x\t'\n") + At(70, "x\"")},
    {"quoted field over several blocks", "\"" + At(150, "\r\n\t") + "\"\tz\n" + At(64, "\t\t\n")},
    {"widest line in the block phase", At(10, "\t\t\t\t\n") + At(100, "\t\n") + At(64, "")},
    {"widest line after the block phase", At(100, "\n") + At(10, "'q\tq'\t\t\t\n")},
    {"many short lines", [] {
       std::string s;
       // Lines of zero to six bytes; at i = 6 and 7 the text holds "\t\r\r\n", a lone CR before a
       // CR LF.
       for (int i = 0; i < 200; ++i) s += std::string(static_cast<size_t>(i % 7), 'y') + (i % 3 ? "\r\n" : "\t\r");
       return s;
     }()},
};

TEST(TextScanner, BothMarkingsSplitAsTheBytewiseReading) {
  for (const SplitCase& c : kSplitCases)
    for (TBlockMarking marking : kMarkings)
      EXPECT_EQ(Split(c.text, marking), ReferenceSplit(c.text))
          << c.name << (marking == TBlockMarking::Portable ? " (portable)" : " (vector)");
}

TEST(TextScanner, BothMarkingsSplitRandomTextsAsTheBytewiseReading) {
  // Mostly plain fields, so that the block phase runs, with breaks, CR LF pairs and quotes
  // (opening fields and inside them) falling on every offset of the blocks.
  const std::string alphabet = std::string(40, 'x') + std::string(6, '\t') + "\n\n\r\r\r\n\x0e\"'";
  // A fixed seed gives the same texts on every run; lengths run from 0 to 599 bytes, up to nine
  // whole blocks and a tail.
  std::mt19937 random(11);
  for (int i = 0; i < 3000; ++i) {
    std::string text(random() % 600, ' ');
    for (char& ch : text) ch = alphabet[random() % alphabet.size()];
    const std::string expected = ReferenceSplit(text);
    for (TBlockMarking marking : kMarkings) ASSERT_EQ(Split(text, marking), expected) << text;
  }
}

TEST(TextScanner, BothMarkingsMarkEveryByteOfABlock) {
  // Every byte value at many offsets of a block, beside the marked bytes and its neighbours.
  const std::string near = "\t\n\r\"'\x08\x0b\x0c\x22\x27\x26\x28\x80\x89\x8a\xff";
  std::mt19937 random(5);
  for (int value = 0; value < 256; ++value) {
    std::string block(64, ' ');
    for (char& ch : block) ch = random() % 2 ? static_cast<char>(value) : near[random() % near.size()];
    // Byte i sets bit i of each mask it belongs to; both quote characters share Quotes.
    TBlockMarks expected{0, 0, 0, 0};
    for (size_t i = 0; i < 64; ++i) {
      const uint64_t bit = uint64_t{1} << i;
      if (block[i] == '\t') expected.Tabs |= bit;
      if (block[i] == '\n') expected.LineFeeds |= bit;
      if (block[i] == '\r') expected.CarriageReturns |= bit;
      if (block[i] == '"' || block[i] == '\'') expected.Quotes |= bit;
    }
    for (TBlockMarking marking : kMarkings) {
      const TBlockMarks m = MarkBlock(block.data(), marking);
      EXPECT_EQ(m.Tabs, expected.Tabs) << value;
      EXPECT_EQ(m.LineFeeds, expected.LineFeeds) << value;
      EXPECT_EQ(m.CarriageReturns, expected.CarriageReturns) << value;
      EXPECT_EQ(m.Quotes, expected.Quotes) << value;
    }
  }
}

}  // namespace
