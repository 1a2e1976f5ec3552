// Bad input is normal input: a paste can carry any bytes. Every damaged stream must raise the
// reader's error, read nothing out of bounds and leave no half-built component behind (the
// sanitizer build checks the last two).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "stream_fixtures.h"
#include "support/peak_memory.h"

namespace {

// Registers the stream test classes before each test and zeroes the widget destruction counter, so
// counts are per test.
class DamagedStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterStreamFixtures();
    TWidget::Destroyed = 0;
  }
};

// Builds one valid binary form with a root and two widgets. Their properties cover integer,
// string, character code, float, set, collection, string list, binary, component reference and
// event values, so truncations fall inside each kind.
std::vector<Byte> GoodStream() {
  TMemoryStream bin;
  TextToBinary(
      "object Form1: TTestRoot\r\n"
      "  object A: TWidget\r\n"
      "    Count = 70000\r\n"
      "    Caption = 'hello'\r\n"
      "    Title = #1046\r\n"
      "    Ratio = 0.25\r\n"
      "    Edges = [edTop]\r\n"
      "    Items = <\r\n      item\r\n        Caption = 'i'\r\n      end>\r\n"
      "    Lines.Strings = ('x')\r\n"
      "    Blob = {0102}\r\n"
      "    Buddy = B\r\n"
      "    OnClick = WidgetClick\r\n"
      "  end\r\n"
      "  object B: TWidget\r\n  end\r\n"
      "end\r\n",
      bin);
  return Bytes(bin);
}

// Reads bytes as a new root; returns the message of the error raised, or "" when it read.
template <class E = EReadError>
::testing::AssertionResult RaisesReadError(const std::vector<Byte>& bytes, const String& fragment) {
  // E selects the expected exception class. Any other Exception is reported with its class and
  // message. An empty fragment accepts any message, since find of an empty string always succeeds.
  TMemoryStream s;
  // Empty input writes nothing and leaves the stream empty.
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  s.SetPosition(0);
  try {
    // A read that succeeds is freed by the unique_ptr and counted as a failure.
    std::unique_ptr<TComponent> c(ReadComponent(&s, nullptr));
    return ::testing::AssertionFailure() << "read without error";
  } catch (const E& e) {
    if (e.Message().find(fragment) == String::npos)
      return ::testing::AssertionFailure() << "message \"" << e.Message() << "\" lacks \"" << fragment << "\"";
    return ::testing::AssertionSuccess();
  } catch (const Exception& e) {
    return ::testing::AssertionFailure() << e.ClassName() << ": " << e.Message();
  }
}

TEST_F(DamagedStreamTest, EveryTruncationRaisesAReadErrorAndFreesWhatWasBuilt) {
  std::vector<Byte> good = GoodStream();
  // Every prefix of the good stream, from zero bytes up to one byte short of the whole, must fail
  // with EReadError.
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<Byte> cut(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_TRUE(RaisesReadError(cut, "")) << "cut at " << n;
  }
  // Both widgets were created by some of those reads; each was destroyed again.
  EXPECT_GT(TWidget::Destroyed, 0);
  // The uncut stream reads without error, with both widgets as components of the root.
  TMemoryStream whole;
  whole.WriteBuffer(good.data(), static_cast<int64_t>(good.size()));
  whole.SetPosition(0);
  std::unique_ptr<TComponent> ok(ReadComponent(&whole, nullptr));
  EXPECT_EQ(ok->ComponentCount(), 2);
}

TEST_F(DamagedStreamTest, DamagedStreamsRaiseTheReadErrorWithAClearMessage) {
  struct Case {
    const char* name;
    const char* text;
    const char* fragment;
  };
  // Each text is converted to binary first and then rejected by the reader. The fragment is the
  // part of the message that must appear.
  const Case cases[] = {
      {"unknown property", "object F: TTestRoot\r\n  object A: TWidget\r\n    Nope = 1\r\n  end\r\nend",
       "Error reading A.Nope: Property Nope does not exist"},
      {"unknown sub-property", "object F: TTestRoot\r\n  object A: TWidget\r\n    Font.Nope = 1\r\n  end\r\nend",
       "Error reading A.Font.Nope: Property Nope does not exist"},
      {"path through a scalar", "object F: TTestRoot\r\n  object A: TWidget\r\n    Count.X = 1\r\n  end\r\nend",
       "Property Count does not exist"},
      {"string for integer", "object F: TTestRoot\r\n  object A: TWidget\r\n    Count = 'x'\r\n  end\r\nend",
       "Error reading A.Count: Invalid property value"},
      {"unknown enum value", "object F: TTestRoot\r\n  object A: TWidget\r\n    Shape = shOval\r\n  end\r\nend",
       "shOval is not a TShape"},
      {"unknown set member", "object F: TTestRoot\r\n  object A: TWidget\r\n    Edges = [edMiddle]\r\n  end\r\nend",
       "edMiddle is not a TEdge"},
      {"unknown colour", "object F: TTestRoot\r\n  object A: TWidget\r\n    Color = clPlaid\r\n  end\r\nend",
       "Invalid property value: clPlaid"},
      {"unknown handler", "object F: TTestRoot\r\n  object A: TWidget\r\n    OnClick = Nothing\r\n  end\r\nend",
       "publishes no method Nothing"},
      {"handler of another type", "object F: TTestRoot\r\n  object A: TWidget\r\n    OnClick = CountIt\r\n  end\r\nend",
       "publishes no method CountIt"},
      {"collection on a scalar", "object F: TTestRoot\r\n  object A: TWidget\r\n    Count = <>\r\n  end\r\nend",
       "Invalid property value"},
      {"two letters for a char", "object F: TTestRoot\r\n  object A: TWidget\r\n    Letter = 'ab'\r\n  end\r\nend",
       "one character expected"},
      {"duplicate name", "object F: TTestRoot\r\n  object A: TWidget\r\n  end\r\n  object a: TWidget\r\n  end\r\nend",
       "A component named a already exists"},
      {"invalid name", "object F: TTestRoot\r\n  object 9: TWidget\r\n  end\r\nend", "not a valid component name"},
      {"read-only value", "object F: TTestRoot\r\n  object A: TWidget\r\n    Items = 3\r\n  end\r\nend",
       "Invalid property value"},
      {"missing ancestor", "object F: TTestRoot\r\n  inherited A: TWidget\r\n  end\r\nend", "Ancestor for 'A' not found"},
  };
  for (const Case& c : cases) {
    TMemoryStream bin;
    TMemoryStream in;
    StreamOf(in, c.text);
    // The parser only checks syntax; names are checked when reading.
    if (String(c.name) == "invalid name") {
      // This case skips the text conversion and goes to the reader as raw bytes.
      const std::vector<Byte> raw = {'T', 'P', 'F', '0', 9, 'T', 'T', 'e', 's', 't', 'R', 'o', 'o', 't', 1, 'F', 0,
                                     7, 'T', 'W', 'i', 'd', 'g', 'e', 't', 1, '9', 0, 0, 0};
      EXPECT_TRUE(RaisesReadError(raw, c.fragment)) << c.name;
      continue;
    }
    // A conversion error here would fail the test before the reader is reached.
    ObjectTextToBinary(&in, &bin);
    EXPECT_TRUE(RaisesReadError(Bytes(bin), c.fragment)) << c.name;
  }
}

// Unknown component and root classes raise EClassNotFound instead of EReadError.
TEST_F(DamagedStreamTest, UnknownClassesRaiseClassNotFound) {
  TMemoryStream bin;
  TextToBinary("object F: TTestRoot\r\n  object A: TNoSuchThing\r\n  end\r\nend", bin);
  EXPECT_TRUE(RaisesReadError<EClassNotFound>(Bytes(bin), "Class TNoSuchThing not found"));
  TextToBinary("object F: TNoSuchRoot\r\nend", bin);
  EXPECT_TRUE(RaisesReadError<EClassNotFound>(Bytes(bin), "Class TNoSuchRoot not found"));
  // A registered class that is no component cannot be a component of a form file.
  RegisterClass(TFont::StaticClass());
  TextToBinary("object F: TTestRoot\r\n  object A: TFont\r\n  end\r\nend", bin);
  // A registered class that is not a component is refused as not found.
  EXPECT_TRUE(RaisesReadError<EClassNotFound>(Bytes(bin), "Class TFont not found"));
}

TEST_F(DamagedStreamTest, BadBytesRaiseReadErrors) {
  // with appends a tail to this fixed header. prop builds a stream in which one widget carries a
  // single named property with the given value bytes, followed by closing zero bytes.
  const std::vector<Byte> head = {'T', 'P', 'F', '0', 9, 'T', 'T', 'e', 's', 't', 'R', 'o', 'o', 't', 1, 'F'};
  auto with = [&](std::vector<Byte> tail) {
    std::vector<Byte> all = head;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const std::vector<Byte> widget = {7, 'T', 'W', 'i', 'd', 'g', 'e', 't', 1, 'A'};
  auto prop = [&](const char* name, std::vector<Byte> value) {
    std::vector<Byte> all = head;
    all.push_back(0);
    all.insert(all.end(), widget.begin(), widget.end());
    all.push_back(static_cast<Byte>(strlen(name)));
    all.insert(all.end(), name, name + strlen(name));
    all.insert(all.end(), value.begin(), value.end());
    all.insert(all.end(), {0, 0, 0});
    return all;
  };
  EXPECT_TRUE(RaisesReadError({'T', 'P', 'F', '1', 0}, "Invalid stream format"));
  EXPECT_TRUE(RaisesReadError({}, "Invalid stream format"));
  EXPECT_TRUE(RaisesReadError(with({0, 200, 'X'}), "Stream read error"));
  // Declared lengths the stream cannot back are reported with the declared length in the message,
  // as the fragments show.
  EXPECT_TRUE(RaisesReadError(prop("Caption", {vaLString, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}), "2147483647"));
  EXPECT_TRUE(RaisesReadError(prop("Caption", {vaLString, 0xFF, 0xFF, 0xFF, 0xFF}), "-1"));
  EXPECT_TRUE(RaisesReadError(prop("Title", {vaWString, 0x00, 0x00, 0x00, 0x40}), "wide string"));
  EXPECT_TRUE(RaisesReadError(prop("Blob", {vaBinary, 0x10, 0x00, 0x00, 0x00, 1, 2}), "binary data of 16"));
  // Lengths the stream does not back are refused before anything is allocated for them.
  for (const std::vector<Byte>& declared :
       {prop("Caption", {vaLString, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}), prop("Title", {vaWString, 0xFF, 0xFF, 0xFF, 0x3F}),
        prop("Blob", {vaBinary, 0xFF, 0xFF, 0xFF, 0x7F, 1, 2})}) {
    // Measures peak memory growth while the read runs; staying under 8 MiB shows that the
    // oversized lengths were refused before any allocation of that size.
    const size_t grown = PeakMemoryGrowthKiB([&] { RaisesReadError(declared, ""); });
    EXPECT_LT(grown, 8u * 1024) << "KiB";
  }
  // A value type that does not fit the property, or is unknown, is named in the message.
  EXPECT_TRUE(RaisesReadError(prop("Count", {vaExtended, 1, 2}), "integer expected, found vaExtended"));
  EXPECT_TRUE(RaisesReadError(prop("Count", {99}), "Invalid value type 99"));
  EXPECT_TRUE(RaisesReadError(prop("Edges", {vaSet, 40, 'e', 'd', 'T'}), "Stream read error"));
  // A property list that never ends.
  std::vector<Byte> open = head;
  open.push_back(0);
  open.insert(open.end(), widget.begin(), widget.end());
  // open ends right after the widget header with no closing bytes, so the read runs off the end of
  // the stream.
  EXPECT_TRUE(RaisesReadError(open, "unexpected end of stream"));
}

TEST_F(DamagedStreamTest, ComponentsNestedWithoutEndAreRefused) {
  std::vector<Byte> bytes = {'T', 'P', 'F', '0', 10, 'T', 'C', 'o', 'n', 't', 'a', 'i', 'n', 'e', 'r', 1, 'R', 0};
  // Appends 1000 copies of the same child record after the root, and the reader must refuse with a
  // nesting-depth message.
  for (int i = 0; i < 1000; ++i) {
    const Byte child[] = {10, 'T', 'C', 'o', 'n', 't', 'a', 'i', 'n', 'e', 'r', 0, 0};
    bytes.insert(bytes.end(), std::begin(child), std::end(child));
  }
  EXPECT_TRUE(RaisesReadError(bytes, "nested more than"));
}

TEST_F(DamagedStreamTest, FailedReadIntoAnExistingRootKeepsItUsable) {
  // Reads into an existing root where A reads whole and B fails on an unknown property. Afterwards
  // the root must hold only A, and A's Buddy reference to B must be cleared. The loading and
  // reading states must be cleared as well.
  TTestRoot root(nullptr);
  root.SetName("Keep");
  TMemoryStream bin;
  TextToBinary(
      "object Keep: TTestRoot\r\n"
      "  object A: TWidget\r\n    Buddy = B\r\n  end\r\n"
      "  object B: TWidget\r\n    Bogus = 1\r\n  end\r\n"
      "end",
      bin);
  // Given the existing root, the reader adds components to it instead of creating a new root.
  EXPECT_THROW(ReadComponent(&bin, &root), EReadError);
  // A was read whole and stays; B failed and was destroyed; nothing refers to B.
  ASSERT_EQ(root.ComponentCount(), 1);
  auto* a = static_cast<TWidget*>(root.Components(0));
  EXPECT_EQ(a->Name(), "A");
  EXPECT_EQ(a->Buddy(), nullptr);
  EXPECT_FALSE(a->ComponentState().Contains(csLoading));
  EXPECT_FALSE(root.ComponentState().Contains(csReading));
}

}  // namespace
