#include "rtl/variant.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/unknown.h"
#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

TEST(Variant, CopiesShareStringsAndReleaseThem) {
  Variant a(String("hello"));
  Variant b = a;
  Variant c;
  c = b;
  a.Clear();
  EXPECT_EQ(VarType(b), varString);
  EXPECT_EQ(c.AsString(), "hello");
  Variant d = std::move(c);
  EXPECT_TRUE(VarIsEmpty(c));
  EXPECT_EQ(d, b);
}

TEST(Variant, StringsOfEveryLengthReadBackWhereverTheyAreKept) {
  // Lengths on both sides of the texts kept in the record itself, made every way a string
  // variant is made, with NULs and high bytes; copies, moves and assignments between the kinds
  // keep each text (the sanitizers see a release too many or too few).
  TVarStringPool pool;
  for (size_t n = 0; n <= 20; ++n) {
    String text;
    for (size_t i = 0; i < n; ++i) text += static_cast<char>(i % 3 == 1 ? 0 : 0xA0 + i);
    String moved = text, pooledMoved = text;
    const Variant made[] = {Variant(text), Variant(std::move(moved)), pool.Make(text.data(), n),
                            pool.Make(std::move(pooledMoved))};
    for (const Variant& v : made) {
      ASSERT_EQ(VarType(v), varString) << n;
      EXPECT_EQ(v.AsString(), text) << n;
      EXPECT_EQ(v.AsStringView(), text) << n;
      EXPECT_EQ(v, made[0]) << n;
    }
    Variant longer(String(n + 13, 'q'));
    Variant copy = made[2];
    copy = longer;  // a shared text over a short or pooled one
    EXPECT_EQ(copy.AsString(), String(n + 13, 'q'));
    copy = made[2];  // and back
    longer = std::move(copy);
    EXPECT_TRUE(VarIsEmpty(copy));
    EXPECT_EQ(longer.AsString(), text) << n;
    EXPECT_NE(longer, Variant(text + "x")) << n;
  }
  Variant outlived;
  {
    Variant source(String("short"));
    outlived = source;
  }
  EXPECT_EQ(outlived.AsStringView(), "short");
  EXPECT_EQ(Variant(int32_t(7)).AsStringView(), "");
}

TEST(VarStringPool, VariantsOutliveThePoolAndShareLikeOthers) {
  std::vector<Variant> kept;
  Variant copy;
  {
    TVarStringPool pool;
    // Enough strings for several blocks, short and long (past the string's own buffer).
    for (int i = 0; i < 5000; ++i) {
      String text = i % 7 ? "s" + std::to_string(i) : String(40, 'x') + std::to_string(i);
      kept.push_back(i % 2 ? pool.Make(text.data(), text.size()) : pool.Make(String(text)));
    }
    copy = kept[3];
  }
  for (int i = 0; i < 5000; ++i) {
    String text = i % 7 ? "s" + std::to_string(i) : String(40, 'x') + std::to_string(i);
    ASSERT_EQ(VarType(kept[static_cast<size_t>(i)]), varString);
    ASSERT_EQ(kept[static_cast<size_t>(i)], Variant(text)) << i;
  }
  // Releasing in any order: the copy keeps its record after the block's other holders go.
  for (size_t i = kept.size(); i-- > 0;)
    if (i != 3) kept[i].Clear();
  kept[3].Clear();
  EXPECT_EQ(copy.AsString(), "s3");
  Variant empty = TVarStringPool().Make("", 0);
  EXPECT_EQ(VarType(empty), varString);
  EXPECT_EQ(empty.AsString(), "");
}

TEST(VarStringPool, BlocksOfFinishedTablesServeTheNextOnes) {
  // Three rounds of tables larger than a few of the largest blocks: the blocks of one round,
  // freed with its strings, are taken again by the next.
  for (int round = 0; round < 3; ++round) {
    std::vector<Variant> table;
    TVarStringPool pool;
    for (int i = 0; i < 4000; ++i) {
      String text = std::to_string(round) + ":" + std::to_string(i) + (i % 5 ? "" : String(30, 'z'));
      table.push_back(pool.Make(text.data(), text.size()));
    }
    for (int i = 0; i < 4000; ++i)
      ASSERT_EQ(table[static_cast<size_t>(i)].AsString(),
                std::to_string(round) + ":" + std::to_string(i) + (i % 5 ? "" : String(30, 'z')));
  }
}

TEST(VarStringPool, ArrayReleaseLeavesCopiesAndOtherStringsIntact) {
  // A table's values: strings from two pools interleaved (so that neighbours belong to
  // different blocks), strings of their own, wide strings and numbers. Copies taken out of the
  // table keep their texts after the table is gone (the sanitizers see any block freed early
  // or never).
  const size_t n = 6000;
  auto textOf = [](size_t i) { return std::to_string(i) + (i % 11 ? "" : String(30, 'L')); };
  auto expected = [&](size_t i) { return i % 5 == 3 ? String("w") : textOf(i); };
  Variant* values = Variant::NewArray(n);
  EXPECT_TRUE(VarIsEmpty(values[n - 1]));
  std::vector<Variant> copies;
  {
    TVarStringPool a, b;
    for (size_t i = 0; i < n; ++i) {
      String text = textOf(i);
      switch (i % 5) {
        case 0: values[i] = a.Make(text.data(), text.size()); break;
        case 1: values[i] = b.Make(String(text)); break;
        case 2: values[i] = Variant(text); break;
        case 3: values[i] = Variant(WideString(u"w")); break;
        default: values[i] = Variant(static_cast<int32_t>(i)); break;
      }
      if (i % 997 == 0) copies.push_back(values[i]);
    }
  }
  Variant::DeleteArray(values, n);
  for (size_t k = 0; k < copies.size(); ++k)
    EXPECT_EQ(VarToStr(copies[k]), expected(k * 997)) << k * 997;
}

TEST(Variant, EqualityComparesNumbersAcrossTypes) {
  EXPECT_EQ(Variant(int32_t(3)), Variant(3.0));
  EXPECT_NE(Variant(int32_t(3)), Variant(String("3")));
  EXPECT_EQ(Variant(String("x")), Variant(WideString(u"x")));
  EXPECT_EQ(Variant::Null(), Variant::Null());
  EXPECT_NE(Variant(), Variant::Null());
}

TEST(Variant, ConversionsRaiseTheRuntimeError) {
  EXPECT_EQ(VarAsInteger(Variant(String("42"))), 42);
  EXPECT_THROW(VarAsInteger(Variant(String("4x"))), EVariantError);
  try {
    VarAsDouble(Variant(String("abc")));
    FAIL();
  } catch (const EVariantError& e) {
    EXPECT_EQ(e.Message(), "Could not convert variant of type (String) into type (Double)");
  }
  EXPECT_EQ(VarToStr(Variant(true)), "True");
  EXPECT_EQ(VarToStr(Variant::Null()), "");
}

TEST(Variant, RawRecordRefusesReferenceTypes) {
  Variant out;
  EXPECT_TRUE(Variant::FromRaw(varInteger, 7, out));
  EXPECT_EQ(out.AsInteger(), 7);
  EXPECT_FALSE(Variant::FromRaw(varString, 0, out));
  EXPECT_FALSE(Variant::FromRaw(varOleStr, 0, out));
  EXPECT_FALSE(Variant::FromRaw(varInteger | varByRef, 0, out));
}

namespace {
struct IFoo : IUnknown {
  static constexpr TGUID IID = MakeGUID("{11111111-2222-3333-4444-555555555555}");
  virtual int Value() = 0;
};
struct IBar : IFoo {
  using InterfaceParent = IFoo;
  static constexpr TGUID IID = MakeGUID("{11111111-2222-3333-4444-666666666666}");
};
int g_alive = 0;
class Foo : public TInterfaced<IBar> {
 public:
  Foo() { ++g_alive; }
  ~Foo() override { --g_alive; }
  int Value() override { return 5; }
};
}  // namespace

TEST(Com, ObjectLivesAsLongAsItsReferences) {
  {
    ComPtr<IBar> bar(new Foo);
    ComPtr<IFoo> foo = bar.As<IFoo>();
    ASSERT_TRUE(foo);
    EXPECT_EQ(foo->Value(), 5);
    EXPECT_TRUE(Supports<IUnknown>(bar));
    EXPECT_EQ(g_alive, 1);
  }
  EXPECT_EQ(g_alive, 0);
}

namespace {
struct IOther : IUnknown {
  static constexpr TGUID IID = MakeGUID("{99999999-2222-3333-4444-555555555555}");
};
}  // namespace

TEST(Com, InterfaceCastRaisesWhenUnsupported) {
  ComPtr<IFoo> foo(new Foo);
  EXPECT_THROW(InterfaceCast<IOther>(foo), EIntfCastError);
  EXPECT_THROW(OleCheck(E_FAIL), EOleSysError);
  EXPECT_EQ(GUIDToString(IFoo::IID), "{11111111-2222-3333-4444-555555555555}");
  EXPECT_THROW(StringToGUID("{1111}"), EConvertError);
}
