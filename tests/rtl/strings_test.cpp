/*
 * Tests for TStrings and TStringList. They cover positional edits with attached objects,
 * case-insensitive lookup that also folds accented letters, and sorted lists with their duplicates
 * policy. They also cover name=value access, the Text and CommaText conversions in both
 * directions, Assign, change events around update blocks, and a stream round trip. Lines flattens
 * a list so that whole contents compare at once, and RaisedMessage turns an EStringListError into
 * its message so that error checks become string comparisons.
 */
#include "rtl/strings.h"

#include <gtest/gtest.h>

#include "rtl/classes.h"
#include "rtl/exceptions.h"

namespace {

std::vector<String> Lines(const TStrings& list) {
  std::vector<String> out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i]);
  return out;
}

// Returns a fixed marker when nothing is raised; any other exception type propagates and fails the
// test.
String RaisedMessage(const std::function<void()>& call) {
  try {
    call();
  } catch (const EStringListError& e) {
    return e.Message();
  }
  return "(nothing raised)";
}

// Instances serve only as distinct object pointers to attach to lines.
struct Obj : TObject {};

}  // namespace

TEST(TStringList, AddInsertDeleteWithObjects) {
  Obj x, y;
  TStringList list;
  EXPECT_EQ(list.Add("one"), 0);
  EXPECT_EQ(list.AddObject("three", &y), 1);
  list.InsertObject(1, "two", &x);
  EXPECT_EQ(Lines(list), (std::vector<String>{"one", "two", "three"}));
  EXPECT_EQ(list.Objects(1), &x);
  EXPECT_EQ(list.Objects(2), &y);
  // A line added without an object carries null.
  EXPECT_EQ(list.Objects(0), nullptr);
  list.Delete(0);
  EXPECT_EQ(list.Strings(0), "two");
  EXPECT_EQ(list.IndexOfObject(&y), 1);
  // Move takes the object along with its string, so y stays attached to three.
  list.Move(1, 0);
  EXPECT_EQ(Lines(list), (std::vector<String>{"three", "two"}));
  EXPECT_EQ(list.Objects(0), &y);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(TStringList, IndexOfIgnoresCaseIncludingAccentedLetters) {
  TStringList list;
  list.Add("Alpha");
  list.Add("\xC9t\xE9");  // "Été" in code page 1252
  EXPECT_EQ(list.IndexOf("ALPHA"), 0);
  EXPECT_EQ(list.IndexOf("\xE9T\xC9"), 1);  // "éTÉ"
  EXPECT_EQ(list.IndexOf("ete"), -1);       // accents still count
  EXPECT_EQ(list.IndexOf("Alph"), -1);
  // With case sensitivity on, IndexOf compares exactly and ALPHA no longer matches Alpha.
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.IndexOf("ALPHA"), -1);
}

TEST(TStringList, SortedListKeepsOrderAndAppliesTheDuplicatesPolicy) {
  struct Case {
    const char* name;
    TDuplicates dup;
    std::vector<String> expected;
    const char* message;  // raised by adding the duplicate, or nullptr
  } cases[] = {
      {"ignore", dupIgnore, {"apple", "Banana", "cherry"}, nullptr},
      // An accepted duplicate goes before its equals: Find answers the first match.
      {"accept", dupAccept, {"apple", "BANANA", "Banana", "cherry"}, nullptr},
      {"error", dupError, {"apple", "Banana", "cherry"}, "Duplicates not allowed"},
  };
  // Each policy gets a fresh list. The three adds arrive out of order and are kept sorted
  // regardless of case, so banana is found at index 1. Under dupAccept that index holds the newly
  // inserted BANANA.
  for (const Case& k : cases) {
    TStringList list;
    list.SetSorted(true);
    list.SetDuplicates(k.dup);
    list.Add("cherry");
    list.Add("Banana");
    list.Add("apple");
    // Under dupIgnore the duplicate is dropped silently; under dupError the add raises and the
    // list stays unchanged.
    String raised = RaisedMessage([&] { list.Add("BANANA"); });
    EXPECT_EQ(raised, k.message ? k.message : "(nothing raised)") << k.name;
    EXPECT_EQ(Lines(list), k.expected) << k.name;
    EXPECT_EQ(list.IndexOf("banana"), 1) << k.name;
    EXPECT_EQ(list.IndexOf("bananas"), -1) << k.name;
  }
}

TEST(TStringList, IgnoredDuplicateKeepsTheFirstObject) {
  Obj x, y;
  TStringList list;
  list.SetSorted(true);
  EXPECT_EQ(list.AddObject("Name", &x), 0);
  // The ignored add still returns 0, the index of the existing equal entry, and neither its text
  // nor its object replaces the first.
  EXPECT_EQ(list.AddObject("NAME", &y), 0);
  EXPECT_EQ(list[0], "Name");
  EXPECT_EQ(list.Objects(0), &x);
}

TEST(TStringList, SortingIsCaseInsensitiveAndSortedForbidsPositionalEdits) {
  TStringList list;
  list.SetCommaText("b,C,a,B2");
  // Turning Sorted on sorts the existing lines at once; B2 falls between b and C because the
  // comparison ignores case.
  list.SetSorted(true);
  EXPECT_EQ(Lines(list), (std::vector<String>{"a", "b", "B2", "C"}));
  int index = -1;
  // For a missing text, Find returns false and sets index to where the text would be inserted: b1
  // sorts after b and before B2, so 2.
  EXPECT_FALSE(list.Find("b1", index));
  EXPECT_EQ(index, 2);
  EXPECT_EQ(RaisedMessage([&] { list.Insert(0, "z"); }),
            "Operation not allowed on sorted string list");
  EXPECT_EQ(RaisedMessage([&] { list.SetStrings(0, "z"); }),
            "Operation not allowed on sorted string list");
}

TEST(TStringList, BadIndexRaisesWithTheIndex) {
  TStringList list;
  list.Add("x");
  EXPECT_EQ(RaisedMessage([&] { list.Get(1); }), "List index out of bounds (1)");
  EXPECT_EQ(RaisedMessage([&] { list.Delete(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(RaisedMessage([&] { list.Insert(3, "y"); }), "List index out of bounds (3)");
  // Objects checks its index the same way the string accessors do.
  EXPECT_EQ(RaisedMessage([&] { list.Objects(7); }), "List index out of bounds (7)");
}

TEST(TStrings, NamesAndValues) {
  TStringList list;
  // Names splits at the first '=', so Title=a=b has the value a=b, and a line with no '=' has an
  // empty name.
  list.SetText("Width=10\r\nplain line\r\nTitle=a=b\r\nempty=\r\n");
  EXPECT_EQ(list.Names(0), "Width");
  EXPECT_EQ(list.Names(1), "");
  EXPECT_EQ(list.Values("WIDTH"), "10");
  EXPECT_EQ(list.Values("title"), "a=b");
  EXPECT_EQ(list.Values("empty"), "");
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_EQ(list.IndexOfName("Empty"), 3);
  // SetValue finds the name regardless of case and rewrites the whole line with the name as given,
  // so Width=10 becomes width=20. An unknown name is appended, and an empty value deletes the
  // line, which leaves four of the five lines.
  list.SetValue("width", "20");
  EXPECT_EQ(list[0], "width=20");
  list.SetValue("Height", "5");
  EXPECT_EQ(list[4], "Height=5");
  list.SetValue("Title", "");
  EXPECT_EQ(list.IndexOfName("Title"), -1);
  EXPECT_EQ(list.Count(), 4);
}

TEST(TStrings, SetValueWorksOnASortedList) {
  TStringList list;
  list.SetSorted(true);
  // On a sorted list, new names land in sorted order and an existing name's value is replaced
  // rather than added again.
  list.SetValue("b", "1");
  list.SetValue("a", "2");
  list.SetValue("b", "3");
  EXPECT_EQ(Lines(list), (std::vector<String>{"a=2", "b=3"}));
}

TEST(TStrings, TextUsesCrLfAndSplitsAtAnyLineBreak) {
  // CR LF, LF and CR each end a line, and a trailing break adds no empty line. LF followed by CR
  // counts as two breaks, so a, then an empty line, then b.
  struct Case {
    const char* text;
    std::vector<String> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\r\n", {""}},
  };
  for (const Case& k : cases) {
    TStringList list;
    list.SetText(k.text);
    EXPECT_EQ(Lines(list), k.lines) << '"' << k.text << '"';
  }
  TStringList list;
  list.Add("x");
  list.Add("");
  list.Add("y");
  // Text ends every line with CR LF, the last one included.
  EXPECT_EQ(list.Text(), "x\r\n\r\ny\r\n");
}

TEST(TStrings, CommaTextQuotesWhatNeedsIt) {
  // Items containing blanks, commas, quotes or tabs are quoted, with any inner quote doubled. In a
  // list of several, plain and empty items are written bare.
  struct Case {
    std::vector<String> lines;
    const char* comma;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b"}, "a,b"},
      {{"a", "", "b"}, "a,,b"},
      {{"two words", "x,y", "say \"hi\""}, "\"two words\",\"x,y\",\"say \"\"hi\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
  };
  for (const Case& k : cases) {
    TStringList list;
    for (const String& s : k.lines) list.Add(s);
    EXPECT_EQ(list.CommaText(), k.comma);
    TStringList back;
    back.SetCommaText(k.comma);
    // A lone empty item is written as a pair of quotes so that it is not lost, and reading it back
    // gives one empty line.
    if (k.lines.size() == 1 && k.lines[0].empty())
      EXPECT_EQ(Lines(back), std::vector<String>{""});
    else
      EXPECT_EQ(Lines(back), k.lines) << k.comma;
  }
}

TEST(TStrings, SetCommaTextSplitsAtBlanksOutsideQuotes) {
  // Outside quotes, blanks also separate items and are skipped. A trailing comma adds no item but
  // a leading one adds an empty item. A quoted item ends at its closing quote, and an unclosed
  // quote takes the rest of the text.
  struct Case {
    const char* comma;
    std::vector<String> lines;
  } cases[] = {
      {"  a b ,c", {"a", "b", "c"}},
      {"a, b,", {"a", "b"}},
      {"\"a\"b", {"a", "b"}},
      {"\"open", {"open"}},
      {",a", {"", "a"}},
  };
  for (const Case& k : cases) {
    TStringList list;
    list.SetCommaText(k.comma);
    EXPECT_EQ(Lines(list), k.lines) << '"' << k.comma << '"';
  }
}

TEST(TStrings, AssignCopiesStringsAndObjectsAndKeepsTheTargetsOrdering) {
  Obj x;
  TStringList source;
  source.Add("b");
  source.AddObject("a", &x);
  source.Add("B");
  TStringList target;
  target.Add("old");
  // Sorted is on before Assign, so the copy is sorted. Under the default duplicates policy B is
  // dropped as equal to b, and old is replaced.
  target.SetSorted(true);
  target.Assign(source);
  EXPECT_EQ(Lines(target), (std::vector<String>{"a", "b"}));
  EXPECT_EQ(target.Objects(0), &x);
  TStringList plain;
  plain.Assign(source);
  EXPECT_TRUE(plain.Equals(source));
  // Assigning a list to itself keeps its three lines.
  plain.Assign(plain);
  EXPECT_EQ(plain.Count(), 3);
}

TEST(TStringList, ChangeEventsFireOncePerUpdateBlock) {
  TStringList list;
  std::vector<String> events;
  // OnChanging receives the list itself as sender.
  list.OnChanging = [&](TObject* sender) {
    EXPECT_EQ(sender, &list);
    events.push_back("changing");
  };
  list.OnChange = [&](TObject*) { events.push_back("change:" + std::to_string(list.Count())); };
  list.Add("a");
  EXPECT_EQ(events, (std::vector<String>{"changing", "change:1"}));
  events.clear();
  // With nested BeginUpdate calls, OnChanging fires once at the first change in the block.
  // OnChange waits for the outermost EndUpdate, and by then the list has three lines.
  list.BeginUpdate();
  list.Add("b");
  list.BeginUpdate();
  list.Add("c");
  list.EndUpdate();
  EXPECT_TRUE(events.size() == 1 && events[0] == "changing");
  list.EndUpdate();
  EXPECT_EQ(events, (std::vector<String>{"changing", "change:3"}));
  events.clear();
  // SetText counts as a single change however many lines it adds.
  list.SetText("x\r\ny");
  EXPECT_EQ(events, (std::vector<String>{"changing", "change:2"}));
}

TEST(TStrings, StreamRoundTripThroughText) {
  TStringList list;
  list.Add("first");
  list.Add("second");
  TMemoryStream stream;
  list.SaveToStream(&stream);
  // The lines are saved with CR LF after each: 5+2 plus 6+2 bytes makes 15, so nothing else is
  // written before them.
  EXPECT_EQ(stream.Size(), 15);
  stream.SetPosition(0);
  TStringList back;
  back.LoadFromStream(&stream);
  EXPECT_TRUE(back.Equals(list));
}
