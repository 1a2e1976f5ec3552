// The bridge's reading of what the server and other programs answer, without a display.
#include "ole/desktop_replies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ole/clipboard_formats.h"

namespace {

constexpr uint32_t kTargets = 300;  // the atom a server gave TARGETS

// Lays the atoms out as 32-bit items in the host's byte order, four bytes each, as a property of
// format 32 holds them.
std::string Atoms(const std::vector<uint32_t>& atoms) {
  return std::string(reinterpret_cast<const char*>(atoms.data()), atoms.size() * 4);
}

TEST(DesktopRepliesTest, TargetListsAreReadOnlyFromListsOfAtoms) {
  // A list is read only when the type is the atom type or the TARGETS atom and items are 32 bits;
  // None and later repeats are dropped in order, and trailing bytes short of an item are ignored.
  struct Case {
    const char* name;
    uint32_t type;
    uint8_t format;
    std::string bytes;
    bool ok;
    std::vector<uint32_t> atoms;
  } cases[] = {
      {"plain list", kDesktopAtomType, 32, Atoms({10, 11, 12}), true, {10, 11, 12}},
      {"labelled TARGETS", kTargets, 32, Atoms({10}), true, {10}},
      {"None and repeats left out", kDesktopAtomType, 32, Atoms({10, 0, 11, 10, 11}), true, {10, 11}},
      {"a ragged end ignored", kDesktopAtomType, 32, Atoms({10}) + "xy", true, {10}},
      {"items of 8 bits", kDesktopAtomType, 8, Atoms({10}), false, {}},
      {"another type", 31, 32, Atoms({10}), false, {}},
  };
  for (const Case& c : cases) {
    // Starts non-empty so each case shows that the list is replaced on success and cleared on
    // refusal.
    std::vector<uint32_t> atoms = {99};
    EXPECT_EQ(ReadTargetList(c.type, c.format, c.bytes, kTargets, atoms), c.ok) << c.name;
    EXPECT_EQ(atoms, c.atoms) << c.name;
  }
  // Values 1 to 3×kDesktopMaxTargets are distinct and non-zero, so only the cap can shorten the
  // list.
  std::vector<uint32_t> many(3 * kDesktopMaxTargets), atoms;
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint32_t>(i + 1);
  ASSERT_TRUE(ReadTargetList(kDesktopAtomType, 32, Atoms(many), kTargets, atoms));
  EXPECT_EQ(atoms.size(), kDesktopMaxTargets) << "a list longer than any real one is cut";
}

TEST(DesktopRepliesTest, PropertyRepliesAndMultiplePairsAreChecked) {
  // An empty string means the reply is usable; a non-empty one describes what is wrong.
  EXPECT_EQ(PropertyReplyProblem(31, 8, 0, 5), "");
  EXPECT_EQ(PropertyReplyProblem(kDesktopNone, 0, 0, 0), "") << "a property that is gone";
  EXPECT_NE(PropertyReplyProblem(31, 12, 0, 5), "");
  EXPECT_NE(PropertyReplyProblem(31, 8, 4, 5), "") << "more than the one reply";
  EXPECT_NE(PropertyReplyProblem(31, 8, 0, -1), "");
  std::vector<uint32_t> pairs;
  // Pairs come back flat, first atom then second, and need format 32 and an even count.
  EXPECT_TRUE(ReadAtomPairs(32, Atoms({1, 2, 3, 4}), pairs));
  EXPECT_EQ(pairs, (std::vector<uint32_t>{1, 2, 3, 4}));
  // Found by fuzzing: an empty property copied its no bytes from nowhere.
  EXPECT_TRUE(ReadAtomPairs(32, "", pairs)) << "an empty MULTIPLE property";
  EXPECT_TRUE(pairs.empty());
  EXPECT_FALSE(ReadAtomPairs(32, Atoms({1, 2, 3}), pairs)) << "half a pair";
  EXPECT_FALSE(ReadAtomPairs(8, Atoms({1, 2}), pairs));
}

TEST(DesktopRepliesTest, IncrPiecesAddUpUntilAnEmptyOne) {
  // Pieces append in order; a deleted property (None, format 0) keeps the transfer going, and only
  // an empty piece of a real type ends it.
  TIncrReceive r;
  EXPECT_EQ(r.Format(), 8) << "no piece yet";
  EXPECT_EQ(r.Add(31, 8, "abc"), TIncrReceive::isMore);
  EXPECT_EQ(r.Add(kDesktopNone, 0, ""), TIncrReceive::isMore) << "deleted meanwhile: not the end";
  EXPECT_EQ(r.Add(31, 8, "de"), TIncrReceive::isMore);
  EXPECT_EQ(r.Add(31, 8, ""), TIncrReceive::isDone);
  EXPECT_EQ(r.Bytes(), "abcde");
}

TEST(DesktopRepliesTest, EachFormatIsReadFromItsBestTarget) {
  const std::vector<std::string> names = {"STRING", "text/html", "UTF8_STRING", "TARGETS",
                                          "text/plain;charset=utf-8", "text/html"};
  // One source per format, each holding the index of the name it is read from; TARGETS yields
  // none. Both text formats choose text/plain;charset=utf-8, first in the text ranking, even
  // though it is listed after STRING and UTF8_STRING. Of the two text/html entries, index 1 wins.
  std::vector<TDesktopSource> sources = BestTargets(names);
  const CLIPFORMAT html = static_cast<CLIPFORMAT>(RegisterClipboardFormatA("HTML Format"));
  ASSERT_EQ(sources.size(), 3u);
  EXPECT_EQ(sources[0].Format, CF_UNICODETEXT);
  EXPECT_EQ(names[sources[0].Target], "text/plain;charset=utf-8");
  EXPECT_EQ(sources[1].Format, CF_TEXT);
  EXPECT_EQ(names[sources[1].Target], "text/plain;charset=utf-8");
  EXPECT_EQ(sources[2].Format, html);
  EXPECT_EQ(sources[2].Target, 1u) << "the first of equal targets";
}

}  // namespace
