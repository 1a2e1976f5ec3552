/*
 * Converts form text directly with ObjectTextToBinary and ObjectBinaryToText. A loosely written,
 * hand-edited form must load with the right values. The canonical text it turns into must
 * round-trip to identical bytes and text. Long strings are split across joined lines or switched
 * to the long-string type, and single values map to fixed byte sequences. Malformed input raises
 * EParserError naming its line, and very deep nesting fails in either direction.
 */
#include <gtest/gtest.h>

#include <memory>

#include "stream_fixtures.h"

namespace {

class ObjectTextTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterStreamFixtures(); }
};

// Written by hand the way people edit form files: LF line ends, odd spacing, hexadecimal,
// #nnn codes, strings joined with +, a collection with an index.
const char* const kHandWritten =
    "object Form7: TTestRoot\n"
    "  object Box: TContainer\n"
    "    object Kid: TChildWidget\n"
    "      Count = $10\n"
    "      Caption = 'Line one'#13#10 +\n"
    "        'line two'\n"
    "      Title = 'A'#$263A\n"
    "      Edges = [ edTop ,edRight ]\n"
    "      Ratio = 1.5E3\n"
    "      Price = -0.5c\n"
    "      Enabled = True\n"
    "      Items = <\n"
    "        item [4]\n"
    "          Width = 7\n"
    "        end>\n"
    "      Lines.Strings = ('x' 'y')\n"
    "      Blob = {DEAD\n"
    "        beef}\n"
    "      OnClick = WidgetClick\n"
    "      Buddy = Other\n"
    "    end\n"
    "  end\n"
    "  object Other: TWidget\n"
    "    Left = 40\n"
    "    Top = 16\n"
    "  end\n"
    "end\n";

TEST_F(ObjectTextTest, HandWrittenFormLoads) {
  TMemoryStream bin;
  TextToBinary(kHandWritten, bin);
  std::unique_ptr<TComponent> root(ReadComponent(&bin, nullptr));
  ASSERT_EQ(root->Name(), "Form7");
  auto* kid = dynamic_cast<TChildWidget*>(root->FindComponent("Kid"));
  auto* other = dynamic_cast<TWidget*>(root->FindComponent("Other"));
  ASSERT_TRUE(kid && other);
  EXPECT_EQ(kid->GetParentComponent(), root->FindComponent("Box"));
  // $10 is hexadecimal, giving 16.
  EXPECT_EQ(kid->Count, 16);
  // The pieces are joined: the #13#10 codes and the + continuation make one string.
  EXPECT_EQ(kid->Caption, "Line one\r\nline two");
  EXPECT_EQ(kid->Title, u"A\u263A");
  EXPECT_EQ(kid->Edges, (TEdges{edTop, edRight}));
  EXPECT_EQ(kid->Ratio, 1500.0);
  // −0.5 × 10000 = −5000 scaled.
  EXPECT_EQ(kid->Price.Scaled, -5000);
  ASSERT_EQ(kid->Items.Count(), 1);
  EXPECT_EQ(static_cast<TWidgetItem*>(kid->Items.Items(0))->Width, 7);
  ASSERT_EQ(kid->Lines()->Count(), 2);
  // Hex digits may be mixed case and span lines, so DEAD and beef form four bytes.
  EXPECT_EQ(kid->Blob, (std::vector<Byte>{0xDE, 0xAD, 0xBE, 0xEF}));
  EXPECT_TRUE(kid->OnClick);
  EXPECT_EQ(kid->Buddy(), other);
  // Left and Top are packed into DesignInfo as Top << 16 | Left, i.e. 16 << 16 | 40.
  EXPECT_EQ(other->DesignInfo(), (16 << 16) | 40);
}

TEST_F(ObjectTextTest, TextFormRoundTripsThroughBinaryExactly) {
  TMemoryStream bin, text;
  TextToBinary(kHandWritten, bin);
  ObjectBinaryToText(&bin, &text);
  // The canonical text converts to the same bytes and back to the same text.
  TMemoryStream bin2, text2;
  TextToBinary(TextOf(text), bin2);
  EXPECT_EQ(Bytes(bin2), Bytes(bin));
  ObjectBinaryToText(&bin2, &text2);
  EXPECT_EQ(TextOf(text2), TextOf(text));
  // The collection item keeps its index [4] in the canonical text.
  EXPECT_NE(TextOf(text).find("        item [4]\r\n"), String::npos) << TextOf(text);
  // #$263A comes back as decimal #9786, since 0x263A = 9786.
  EXPECT_NE(TextOf(text).find("Title = 'A'#9786\r\n"), String::npos) << TextOf(text);
}

TEST_F(ObjectTextTest, LongStringsAreSplitIntoJoinedLines) {
  TTestRoot root(nullptr);
  auto* w = new TWidget(&root);
  w->SetName("W");
  w->Caption = String(70, 'a') + "\t" + String(10, 'b');
  String text = ComponentToText(&root);
  // The 70 a's are split after 64 and the line ends in +. The other 6 a's, the tab as #9 and the
  // 10 b's follow on one indented line; the value itself starts on a new line after `Caption = `.
  EXPECT_NE(text.find("    Caption = \r\n      '" + String(64, 'a') + "' +\r\n      '" + String(6, 'a') + "'#9'" +
                      String(10, 'b') + "'\r\n"),
            String::npos)
      << text;
  TMemoryStream bin;
  TextToBinary(text, bin);
  TTestRoot back(nullptr);
  ReadComponent(&bin, &back);
  EXPECT_EQ(static_cast<TWidget*>(back.FindComponent("W"))->Caption, w->Caption);
}

TEST_F(ObjectTextTest, StringsOver255BytesUseTheLongStringType) {
  TTestRoot root(nullptr);
  auto* w = new TWidget(&root);
  w->SetName("W");
  w->Caption = String(300, 'z');
  TMemoryStream bin;
  WriteComponent(&bin, &root);
  String bytes(static_cast<const char*>(bin.Memory()), static_cast<size_t>(bin.Size()));
  size_t at = bytes.find("Caption");
  ASSERT_NE(at, String::npos);
  // The tag sits right after the 7 bytes of "Caption". A 300-byte string exceeds a one-byte
  // length, so vaLString is used.
  EXPECT_EQ(static_cast<Byte>(bytes[at + 7]), vaLString);
  // The length is 4 bytes little-endian: 300 = 0x012C.
  EXPECT_EQ(bytes.substr(at + 8, 4), String("\x2C\x01\x00\x00", 4));
}

TEST_F(ObjectTextTest, ValueTypesMapToTheirTextForms) {
  struct Case {
    const char* text;
    std::vector<Byte> value;  // the property's value bytes
  };
  // $FFFFFFFF is read as a 32-bit value, i.e. −1, so both forms give vaInt8 0xFF. 1000 = 0x03E8 is
  // stored little-endian. #300 does not fit in a byte, so it forces a wide string with a 4-byte
  // count of 1. 2c is 2 × 10000 = 0x4E20 in 8 bytes. 3000000000 = 0xB2D05E00 is above INT32_MAX,
  // so it takes vaInt64.
  const Case cases[] = {
      {"-1", {vaInt8, 0xFF}},
      {"$FFFFFFFF", {vaInt8, 0xFF}},
      {"1000", {vaInt16, 0xE8, 0x03}},
      {"True", {vaTrue}},
      {"false", {vaFalse}},
      {"nil", {vaNil}},
      {"Null", {vaNull}},
      {"clRed", {vaIdent, 5, 'c', 'l', 'R', 'e', 'd'}},
      {"[]", {vaSet, 0}},
      {"()", {vaList, 0}},
      {"<>", {vaCollection, 0}},
      {"{}", {vaBinary, 0, 0, 0, 0}},
      {"''", {vaString, 0}},
      {"#0", {vaString, 1, 0}},
      {"#300", {vaWString, 1, 0, 0, 0, 0x2C, 0x01}},
      {"1.5s", {vaSingle, 0x00, 0x00, 0xC0, 0x3F}},
      {"2c", {vaCurrency, 0x20, 0x4E, 0, 0, 0, 0, 0, 0}},
      {"3000000000", {vaInt64, 0x00, 0x5E, 0xD0, 0xB2, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    TMemoryStream bin;
    // The root line has a class but no name, so the expected header carries an empty name.
    TextToBinary(String("object X\r\n  P = ") + c.text + "\r\nend\r\n", bin);
    std::vector<Byte> all = Bytes(bin);
    // signature, class "X", empty name, then "P" and the value, then two end markers
    std::vector<Byte> expected = {'T', 'P', 'F', '0', 1, 'X', 0, 1, 'P'};
    expected.insert(expected.end(), c.value.begin(), c.value.end());
    expected.push_back(0);
    expected.push_back(0);
    EXPECT_EQ(all, expected) << c.text;
  }
}

TEST_F(ObjectTextTest, SyntaxErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"", "'object' expected on line 1"},
      {"thing X\r\nend", "'object' expected on line 1"},
      {"object X\r\n  P = 'open\r\nend", "Unterminated string on line 2"},
      {"object X\r\n  P 1\r\nend", "'=' expected on line 2"},
      {"object X\r\n  P = \r\n", "Value expected on line 3"},
      {"object X\r\n  P = {ABC}\r\nend", "Invalid binary value: odd number of hexadecimal digits on line 2"},
      {"object X\r\n  P = {XY}\r\nend", "Invalid binary value on line 2"},
      {"object X\r\n  P = [a b]\r\nend", "',' expected on line 2"},
      {"object X\r\n  P = 99999999999999999999\r\nend", "Number too large on line 2"},
      {"object X\r\n  P = #70000\r\nend", "Invalid character code on line 2"},
      {"object X\r\n  P = <\r\n  x\r\n  end>\r\nend", "'item' expected on line 3"},
  };
  for (const Case& c : cases) {
    TMemoryStream in, out;
    StreamOf(in, c.text);
    try {
      ObjectTextToBinary(&in, &out);
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Message(), c.message) << c.text;
    }
  }
}

TEST_F(ObjectTextTest, DeepNestingIsRefusedInBothDirections) {
  // 5000 nested parentheses must be refused by the text parser with EParserError.
  String text = "object X\r\n  P = " + String(5000, '(') + String(5000, ')') + "\r\nend\r\n";
  TMemoryStream in, out;
  StreamOf(in, text);
  EXPECT_THROW(ObjectTextToBinary(&in, &out), EParserError);

  TMemoryStream bin;
  // Same header as in ValueTypesMapToTheirTextForms: signature, class X, empty name, property P.
  const char head[] = {'T', 'P', 'F', '0', 1, 'X', 0, 1, 'P'};
  bin.WriteBuffer(head, sizeof head);
  String lists(5000, static_cast<char>(vaList));
  bin.WriteBuffer(lists.data(), static_cast<int64_t>(lists.size()));
  bin.SetPosition(0);
  TMemoryStream text2;
  // 5000 list tags with no closers follow; converting them to text must raise EReadError.
  EXPECT_THROW(ObjectBinaryToText(&bin, &text2), EReadError);
}

}  // namespace
