/*
 * Tests the component stream end to end: a form is built in memory, written with WriteComponent,
 * turned into text with ObjectBinaryToText, turned back with ObjectTextToBinary and read with
 * ReadComponent, and each stage is checked against exact text or bytes. Other tests pin the
 * single-value encodings (the shortest integer tag, a 10-byte extended float) and what the writer
 * leaves out: defaults, unstored properties and values equal to an ancestor's. They also cover
 * children stored under their parent, how far the reader consumes a stream, reference fix-up
 * through the global component hook, and refusing a class. Every test registers the stream fixture
 * classes in SetUp before any stream is touched.
 */
#include "vcl/filer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "rtl/sysutils.h"
#include "stream_fixtures.h"

namespace {

class FilerTest : public ::testing::Test {
 protected:
  // Registration runs before each test, so every test can read streams that name the fixture
  // classes.
  void SetUp() override { RegisterStreamFixtures(); }
};

// A form of a few components: nested persistent properties, a reference, a handler.
std::unique_ptr<TTestRoot> MakeForm() {
  // Both widgets are created with the root as owner and are not deleted here; only the root is
  // held by the returned pointer.
  auto root = std::make_unique<TTestRoot>(nullptr);
  root->SetName("Form1");
  auto* a = new TWidget(root.get());
  a->SetName("Alpha");
  a->Count = 300;
  // 2^40 = 1099511627776 is beyond 32 bits, so this value takes the 64-bit integer encoding.
  a->Big = int64_t{1} << 40;
  a->Letter = 'q';
  a->Enabled = false;
  a->Shape = shStar;
  a->Edges = {edLeft, edBottom};
  a->Ratio = 0.1;
  a->Scale = 2.5f;
  // Currency holds a scaled integer; 123450 is written as 12.345c, which puts the scale at 10000.
  a->Price = Currency{123450};
  a->When = 36526.5;
  a->Caption = "It's";
  // U+0416 has code 1046, so the text form writes it as #1046 followed by the quoted 'x'.
  a->Title = u"\u0416x";
  a->Color = clRed;
  a->Font()->SetName("Arial");
  a->Font()->SetStyle({fsBold});
  a->Lines()->Add("one");
  a->Lines()->Add("two");
  auto* item = static_cast<TWidgetItem*>(a->Items.Add());
  item->Caption = "first";
  a->Items.Add();
  // The three values need three different integer widths, 8, 16 and 32 bits, within one list.
  a->Points = {1, -200, 70000};
  a->Blob = {0x00, 0xAB};
  // The handler is looked up on the root by name, written as the name WidgetClick, and bound again
  // to the reading root.
  a->OnClick = MethodByName<void(TObject*)>(root.get(), "WidgetClick");
  a->SetTag(7);
  auto* b = new TWidget(root.get());
  b->SetName("Beta");
  // Alpha and Beta point at each other, and Alpha is written before Beta exists in the stream, so
  // the reader must resolve a forward reference.
  b->SetBuddy(a);
  a->SetBuddy(b);
  return root;
}

// The canonical text uses CRLF ends and two spaces per nesting level, and a quote inside a string
// is doubled. Floats carry a letter suffix unless they are plain double, and Beta lists only Font
// and Buddy because all its other values are defaults.
const char* const kFormText =
    "object Form1: TTestRoot\r\n"
    "  object Alpha: TWidget\r\n"
    "    Tag = 7\r\n"
    "    Count = 300\r\n"
    "    Big = 1099511627776\r\n"
    "    Letter = 'q'\r\n"
    "    Enabled = False\r\n"
    "    Shape = shStar\r\n"
    "    Edges = [edLeft, edBottom]\r\n"
    "    Ratio = 0.1\r\n"
    "    Scale = 2.5s\r\n"
    "    Price = 12.345c\r\n"
    "    When = 36526.5d\r\n"
    "    Caption = 'It''s'\r\n"
    "    Title = #1046'x'\r\n"
    "    Color = clRed\r\n"
    "    Font.Charset = DEFAULT_CHARSET\r\n"
    "    Font.Color = clWindowText\r\n"
    "    Font.Height = -11\r\n"
    "    Font.Name = 'Arial'\r\n"
    "    Font.Style = [fsBold]\r\n"
    "    Lines.Strings = (\r\n"
    "      'one'\r\n"
    "      'two')\r\n"
    "    Items = <\r\n"
    "      item\r\n"
    "        Caption = 'first'\r\n"
    "      end\r\n"
    "      item\r\n"
    "      end>\r\n"
    "    Buddy = Beta\r\n"
    "    OnClick = WidgetClick\r\n"
    "    Points = (\r\n"
    "      1\r\n"
    "      -200\r\n"
    "      70000)\r\n"
    "    Blob = {\r\n"
    "      00AB}\r\n"
    "  end\r\n"
    "  object Beta: TWidget\r\n"
    "    Font.Charset = DEFAULT_CHARSET\r\n"
    "    Font.Color = clWindowText\r\n"
    "    Font.Height = -11\r\n"
    "    Font.Name = 'MS Sans Serif'\r\n"
    "    Font.Style = []\r\n"
    "    Buddy = Alpha\r\n"
    "  end\r\n"
    "end\r\n";

TEST_F(FilerTest, FormWrittenConvertedToTextAndBackReadsIntoEqualComponents) {
  auto form = MakeForm();
  TMemoryStream bin;
  WriteComponent(&bin, form.get());
  bin.SetPosition(0);
  TMemoryStream text;
  // The binary stream must be rewound first because the converter reads from the current position.
  ObjectBinaryToText(&bin, &text);
  EXPECT_EQ(TextOf(text), kFormText);

  // Text back to binary gives the very bytes the writer produced.
  text.SetPosition(0);
  TMemoryStream again;
  ObjectTextToBinary(&text, &again);
  // The round trip is byte-exact, so the text form loses nothing the binary form holds.
  EXPECT_EQ(Bytes(again), Bytes(bin));

  again.SetPosition(0);
  // A nil instance makes ReadComponent create the root itself; the unique_ptr then owns it.
  std::unique_ptr<TComponent> readBack(ReadComponent(&again, nullptr));
  auto* root = dynamic_cast<TTestRoot*>(readBack.get());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Name(), "Form1");
  ASSERT_EQ(root->ComponentCount(), 2);
  auto* a = dynamic_cast<TWidget*>(root->FindComponent("Alpha"));
  auto* b = dynamic_cast<TWidget*>(root->FindComponent("Beta"));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->Count, 300);
  EXPECT_EQ(a->Big, int64_t{1} << 40);
  EXPECT_EQ(a->Letter, 'q');
  EXPECT_FALSE(a->Enabled);
  EXPECT_EQ(a->Shape, shStar);
  EXPECT_EQ(a->Edges, (TEdges{edLeft, edBottom}));
  EXPECT_EQ(a->Ratio, 0.1);
  EXPECT_EQ(a->Scale, 2.5f);
  EXPECT_EQ(a->Price.Scaled, 123450);
  EXPECT_EQ(a->When, 36526.5);
  EXPECT_EQ(a->Caption, "It's");
  EXPECT_EQ(a->Title, u"\u0416x");
  EXPECT_EQ(a->Color, clRed);
  EXPECT_EQ(a->Font()->Name(), "Arial");
  EXPECT_EQ(a->Font()->Style(), TFontStyles{fsBold});
  ASSERT_EQ(a->Lines()->Count(), 2);
  EXPECT_EQ(a->Lines()->Get(1), "two");
  ASSERT_EQ(a->Items.Count(), 2);
  EXPECT_EQ(static_cast<TWidgetItem*>(a->Items.Items(0))->Caption, "first");
  // The second item was never given a Width and its text block is empty, so 50 comes from the
  // item's own default.
  EXPECT_EQ(static_cast<TWidgetItem*>(a->Items.Items(1))->Width, 50);
  EXPECT_EQ(a->Points, (std::vector<int32_t>{1, -200, 70000}));
  EXPECT_EQ(a->Blob, (std::vector<Byte>{0x00, 0xAB}));
  EXPECT_EQ(a->Tag(), 7);
  // References are fixed up, both ways, before Loaded runs.
  EXPECT_EQ(a->Buddy(), b);
  EXPECT_EQ(b->Buddy(), a);
  // Loaded ran on both, and the loading and reading flags are cleared once the read finishes.
  EXPECT_TRUE(a->WasLoaded && b->WasLoaded);
  EXPECT_FALSE(a->ComponentState().Contains(csLoading));
  EXPECT_FALSE(a->ComponentState().Contains(csReading));
  // The handler is bound to the new root's method.
  ASSERT_TRUE(a->OnClick);
  // Calling the handler runs the new root's WidgetClick, which records its sender in LastClicked.
  a->OnClick(a);
  EXPECT_EQ(root->LastClicked, a);
  // Beta never had a handler, so nothing is bound for it after the read.
  EXPECT_FALSE(b->OnClick);
}

// Pins the exact binary layout of a small root, R, with one child, W. Names are length-prefixed;
// root R writes a 0 at once because it has no properties. Font.Height -11 is stored as the single
// byte 0xF5 (256 − 11). A set is a list of length-prefixed names ended by 0. Three zeros close the
// child's properties, the child's children and the root's children.
TEST_F(FilerTest, ComponentStreamBytesFollowThePlatformLayout) {
  TTestRoot root(nullptr);
  root.SetName("R");
  auto* w = new TWidget(&root);
  w->SetName("W");
  w->Count = 5;
  w->Font()->SetName("X");
  w->Font()->SetStyle({fsItalic});
  TMemoryStream bin;
  WriteComponent(&bin, &root);
  const std::vector<Byte> expected = {
      'T', 'P', 'F', '0',                                   // signature
      9, 'T', 'T', 'e', 's', 't', 'R', 'o', 'o', 't',       // class
      1, 'R',                                               // name
      0,                                                    // no properties
      7, 'T', 'W', 'i', 'd', 'g', 'e', 't', 1, 'W',         // child header
      5, 'C', 'o', 'u', 'n', 't', vaInt8, 5,                // Count = 5
      12, 'F', 'o', 'n', 't', '.', 'C', 'h', 'a', 'r', 's', 'e', 't', vaIdent,
      15, 'D', 'E', 'F', 'A', 'U', 'L', 'T', '_', 'C', 'H', 'A', 'R', 'S', 'E', 'T',
      10, 'F', 'o', 'n', 't', '.', 'C', 'o', 'l', 'o', 'r', vaIdent,
      12, 'c', 'l', 'W', 'i', 'n', 'd', 'o', 'w', 'T', 'e', 'x', 't',
      11, 'F', 'o', 'n', 't', '.', 'H', 'e', 'i', 'g', 'h', 't', vaInt8, 0xF5,
      9, 'F', 'o', 'n', 't', '.', 'N', 'a', 'm', 'e', vaString, 1, 'X',
      10, 'F', 'o', 'n', 't', '.', 'S', 't', 'y', 'l', 'e', vaSet, 8, 'f', 's', 'I', 't', 'a', 'l', 'i', 'c', 0,
      0,   // end of the child's properties
      0,   // no grandchildren
      0,   // end of the root's children
  };
  EXPECT_EQ(Bytes(bin), expected);
}

// The cases sit at each width boundary. 127 and −128 are the int8 limits, so 128 and −129 move to
// int16. −32769 moves to int32, INT32_MIN still fits int32, and INT32_MAX + 1 needs int64.
TEST_F(FilerTest, IntegersTakeTheShortestEncoding) {
  struct Case {
    int64_t value;
    TValueType type;
    size_t bytes;
  };
  const Case cases[] = {
      {0, vaInt8, 1},         {127, vaInt8, 1},          {-128, vaInt8, 1},
      {128, vaInt16, 2},      {-129, vaInt16, 2},        {32767, vaInt16, 2},
      {-32769, vaInt32, 4},   {70000, vaInt32, 4},       {INT32_MIN, vaInt32, 4},
      {int64_t{INT32_MAX} + 1, vaInt64, 8},              {INT64_MIN, vaInt64, 8},
  };
  for (const Case& c : cases) {
    TMemoryStream s;
    {
      // The writer lives in its own block so that it is destroyed before the stream's size and
      // bytes are inspected.
      TWriter w(&s);
      w.WriteInteger(c.value);
    }
    // The stream holds one tag byte plus the payload, e.g. 70000 gives 1 + 4 = 5 bytes.
    ASSERT_EQ(s.Size(), static_cast<int64_t>(1 + c.bytes)) << c.value;
    EXPECT_EQ(Bytes(s)[0], c.type) << c.value;
    s.SetPosition(0);
    TReader r(&s);
    // ReadInt64 must accept every one of the four integer tags and return the value sign-extended.
    EXPECT_EQ(r.ReadInt64(), c.value);
  }
}

TEST_F(FilerTest, FloatsKeepTheirExactValuesThroughTheExtendedFormat) {
  // The values include negative zero, the smallest subnormal and a value near the double maximum,
  // to show the 10-byte form is exact across the whole range.
  const double values[] = {0.0, -0.0, 1.0, 0.1, -123.456e-300, 1e308, 4.9e-324, 36526.5};
  for (double v : values) {
    TMemoryStream s;
    {
      TWriter w(&s);
      w.WriteFloat(v);
    }
    // 11 bytes = the vaExtended tag plus 8 mantissa bytes and 2 sign/exponent bytes.
    ASSERT_EQ(s.Size(), 11);
    s.SetPosition(0);
    TReader r(&s);
    double back = r.ReadFloat();
    EXPECT_EQ(back, v);
    // The sign is checked separately because −0.0 == 0.0 compares equal.
    EXPECT_EQ(std::signbit(back), std::signbit(v));
  }
  // 1.0 as the platform stores it: mantissa 0x8000000000000000, exponent 16383.
  TMemoryStream s;
  {
    TWriter w(&s);
    w.WriteFloat(1.0);
  }
  // The mantissa is little-endian with its explicit top bit set (0x80 in the last mantissa byte);
  // 16383 = 0x3FFF is stored little-endian as FF 3F.
  EXPECT_EQ(Bytes(s), (std::vector<Byte>{vaExtended, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
}

TEST_F(FilerTest, DefaultsAndUnstoredPropertiesAreNotWritten) {
  TTestRoot root(nullptr);
  auto* w = new TWidget(&root);
  w->SetName("Plain");
  w->Caption = "shown";  // Hidden shares the field but is never stored
  // An unnamed root writes only its class name. Font's five sub-properties appear even at their
  // defaults, as Beta's do in kFormText.
  EXPECT_EQ(ComponentToText(&root),
            "object TTestRoot\r\n"
            "  object Plain: TWidget\r\n"
            "    Caption = 'shown'\r\n"
            "    Font.Charset = DEFAULT_CHARSET\r\n"
            "    Font.Color = clWindowText\r\n"
            "    Font.Height = -11\r\n"
            "    Font.Name = 'MS Sans Serif'\r\n"
            "    Font.Style = []\r\n"
            "  end\r\n"
            "end\r\n");
}

// The descendant changes three values on Alpha and adds Gamma. Components that exist in the
// ancestor are written as inherited with only their differing values, so Beta's block is empty.
// Gamma is new, so it is written as a full object.
TEST_F(FilerTest, DescendantStoresOnlyWhatDiffersFromItsAncestor) {
  auto ancestor = MakeForm();
  auto descendant = MakeForm();
  auto* a = static_cast<TWidget*>(descendant->FindComponent("Alpha"));
  a->Count = 301;
  a->Font()->SetName("Courier");
  a->Points = {9};
  auto* extra = new TWidget(descendant.get());
  extra->SetName("Gamma");
  TMemoryStream bin, text;
  WriteDescendent(&bin, descendant.get(), ancestor.get());
  bin.SetPosition(0);
  ObjectBinaryToText(&bin, &text);
  EXPECT_EQ(TextOf(text),
            "inherited Form1: TTestRoot\r\n"
            "  inherited Alpha: TWidget\r\n"
            "    Count = 301\r\n"
            "    Font.Name = 'Courier'\r\n"
            "    Points = (\r\n"
            "      9)\r\n"
            "  end\r\n"
            "  inherited Beta: TWidget\r\n"
            "  end\r\n"
            "  object Gamma: TWidget\r\n"
            "    Font.Charset = DEFAULT_CHARSET\r\n"
            "    Font.Color = clWindowText\r\n"
            "    Font.Height = -11\r\n"
            "    Font.Name = 'MS Sans Serif'\r\n"
            "    Font.Style = []\r\n"
            "  end\r\n"
            "end\r\n");

  // Read over a fresh copy of the ancestor, the descendant comes back whole.
  auto base = MakeForm();
  bin.SetPosition(0);
  // Reading over an existing root changes only what the stream holds. Caption keeps the ancestor's
  // 'It''s' and Gamma is created.
  ReadComponent(&bin, base.get());
  auto* ra = static_cast<TWidget*>(base->FindComponent("Alpha"));
  EXPECT_EQ(ra->Count, 301);
  EXPECT_EQ(ra->Font()->Name(), "Courier");
  EXPECT_EQ(ra->Caption, "It's");
  EXPECT_EQ(ra->Points, (std::vector<int32_t>{9}));
  EXPECT_NE(base->FindComponent("Gamma"), nullptr);
}

TEST_F(FilerTest, ChildComponentsAreStoredInsideTheirParent) {
  TTestRoot root(nullptr);
  root.SetName("Root");
  auto* box = new TContainer(&root);
  box->SetName("Box");
  // Inner is owned by the root but parented to Box, which makes the writer nest it inside Box's
  // block, as the four-space indent shows.
  auto* inner = new TChildWidget(&root);
  inner->SetName("Inner");
  inner->SetParentComponent(box);
  inner->Count = 3;
  TMemoryStream bin;
  WriteComponent(&bin, &root);
  bin.SetPosition(0);
  TMemoryStream text;
  ObjectBinaryToText(&bin, &text);
  EXPECT_NE(TextOf(text).find("  object Box: TContainer\r\n    object Inner: TChildWidget\r\n      Count = 3\r\n"),
            String::npos)
      << TextOf(text);

  bin.SetPosition(0);
  std::unique_ptr<TComponent> back(ReadComponent(&bin, nullptr));
  auto* rbox = dynamic_cast<TContainer*>(back->FindComponent("Box"));
  ASSERT_NE(rbox, nullptr);
  // On reading, the nested object is handed to Box as a child, giving exactly one entry.
  ASSERT_EQ(rbox->Children.size(), 1u);
  auto* rinner = dynamic_cast<TChildWidget*>(rbox->Children[0]);
  ASSERT_NE(rinner, nullptr);
  // Children belong to the root; their parent is the container.
  EXPECT_EQ(rinner->Owner(), back.get());
  EXPECT_EQ(rinner->GetParentComponent(), rbox);
  EXPECT_EQ(rinner->Count, 3);
}

TEST_F(FilerTest, ReadComponentFillsAnExistingInstanceAndLeavesTheStreamAfterIt) {
  TMemoryStream bin;
  TextToBinary("object Form9: TTestRoot\r\n  object W: TWidget\r\n    Count = 4\r\n  end\r\nend\r\n", bin);
  // The trailer goes after the component's bytes to show the reader stops where the component
  // ends.
  bin.Seek(0, soEnd);
  const char trailer[] = "XYZ";
  bin.WriteBuffer(trailer, 3);
  bin.SetPosition(0);
  TTestRoot target(nullptr);
  // With a target given, ReadComponent fills it and returns that same pointer; the name Form9
  // comes from the stream.
  EXPECT_EQ(ReadComponent(&bin, &target), &target);
  EXPECT_EQ(target.Name(), "Form9");
  EXPECT_EQ(static_cast<TWidget*>(target.FindComponent("W"))->Count, 4);
  // The position stops right after the final end marker, leaving the 3 trailer bytes unread.
  EXPECT_EQ(bin.Position(), bin.Size() - 3);
}

TEST_F(FilerTest, UnresolvedReferencesStayNilAndOtherRootsAreFoundThroughTheHook) {
  TTestRoot other(nullptr);
  other.SetName("Other");
  auto* far = new TWidget(&other);
  far->SetName("Far");
  // The hook is asked for root names. SameText compares without case, and names it does not know
  // give nullptr.
  RegisterFindGlobalComponentProc([&](const String& name) -> TComponent* {
    return SameText(name, "Other") ? &other : nullptr;
  });
  TMemoryStream bin;
  TextToBinary(
      "object Form1: TTestRoot\r\n"
      "  object A: TWidget\r\n    Buddy = Other.Far\r\n  end\r\n"
      "  object B: TWidget\r\n    Buddy = Nowhere\r\n  end\r\n"
      "end\r\n",
      bin);
  std::unique_ptr<TComponent> root(ReadComponent(&bin, nullptr));
  // The references are resolved inside ReadComponent, so the hook can be removed before the
  // checks. This also removes it before the local `other` it captures goes away.
  UnregisterFindGlobalComponentProc();
  EXPECT_EQ(static_cast<TWidget*>(root->FindComponent("A"))->Buddy(), far);
  // Nowhere matches neither a local component nor a root the hook knows, so the reference stays
  // nil and no error is raised.
  EXPECT_EQ(static_cast<TWidget*>(root->FindComponent("B"))->Buddy(), nullptr);
  // The reference to another root's component is written back with that root's name.
  EXPECT_NE(ComponentToText(root.get()).find("Buddy = Other.Far"), String::npos);
}

TEST_F(FilerTest, WritingAClassThatDoesNotNameItselfIsRefused) {
  // TUnnamed adds only a constructor; writing a root that owns one must throw EWriteError.
  class TUnnamed : public TWidget {
   public:
    explicit TUnnamed(TComponent* AOwner) : TWidget(AOwner) {}
  };
  TTestRoot root(nullptr);
  // The root owns the new component; it is not deleted here.
  new TUnnamed(&root);
  TMemoryStream bin;
  EXPECT_THROW(WriteComponent(&bin, &root), EWriteError);
}

}  // namespace
