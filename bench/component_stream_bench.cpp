// Writing and reading a component stream of 100,000 small components, in components per
// second. The components sit in 316 groups under one root, each group owning its members
// (as frames own theirs): with one owner for all, the platform's insert notification, which
// tells every owned component of each new one, would make loading quadratic. A flat root of
// 10,000 components is measured alongside to show that cost.
#include <benchmark/benchmark.h>

#include <memory>

#include "vcl/classes.h"
#include "vcl/filer.h"

namespace {

// A small component with an integer, a string and a truth property published by name, so the
// writer and reader handle all three kinds.
class TBenchPart : public TComponent {
  KUV_CLASS(TBenchPart, TComponent)
 public:
  explicit TBenchPart(TComponent* AOwner) : TComponent(AOwner) {}
  static void Publish(TPublisher<TBenchPart>& p) {
    p.IntProp("Value", &TBenchPart::Value, &TBenchPart::Value).Default(0);
    p.StrProp("Caption", &TBenchPart::Caption, &TBenchPart::Caption);
    p.BoolProp("Active", &TBenchPart::Active, &TBenchPart::Active).Default(false);
  }
  int32_t Value = 0;
  String Caption;
  bool Active = false;
};

// A group owns and stores its members.
class TBenchGroup : public TComponent {
  KUV_CLASS(TBenchGroup, TComponent)
 public:
  explicit TBenchGroup(TComponent* AOwner) : TComponent(AOwner) {}
  // Hands every owned member to the writer, so each group's members are stored under the group
  // rather than the root.
  void GetChildren(TGetChildProc Proc, TComponent*) override {
    for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
  }

 protected:
  // Names the group as the owner of children read under it, so on loading the members belong to
  // their group as MakeRoot built them, not all to the root.
  TComponent* GetChildOwner() override { return this; }
};

class TBenchRoot : public TComponent {
  KUV_CLASS(TBenchRoot, TComponent)
 public:
  explicit TBenchRoot(TComponent* AOwner) : TComponent(AOwner) {}
  // Children are listed only when this is the root being written, so the root's direct components
  // are the groups (or, flat, the parts).
  void GetChildren(TGetChildProc Proc, TComponent* Root) override {
    if (Root == this)
      for (int i = 0; i < ComponentCount(); ++i) Proc(Components(i));
  }
};

// With perGroup 0 the tree is flat: groups parts hang directly under the root, one per group.
// MakeRoot(1000, 0) gives 1000 parts plus the root, the n + 1 counted in BM_ReadFlat.
std::unique_ptr<TBenchRoot> MakeRoot(int groups, int perGroup) {
  auto root = std::make_unique<TBenchRoot>(nullptr);
  root->SetName("Root");
  for (int g = 0; g < groups; ++g) {
    TComponent* owner = root.get();
    if (perGroup > 0) {
      owner = new TBenchGroup(root.get());
      owner->SetName("Group" + std::to_string(g));
    }
    int count = perGroup > 0 ? perGroup : 1;
    for (int i = 0; i < count; ++i) {
      auto* part = new TBenchPart(owner);
      part->SetName("Part" + std::to_string(g) + "_" + std::to_string(i));
      part->Value = g * 1000 + i;
      part->Caption = "Caption " + std::to_string(i);
      part->Active = (i & 1) != 0;
    }
  }
  return root;
}

void Register() {
  // Registers the three classes once per process, so that ReadComponent can make them from the
  // class names in the stream.
  static const bool done = [] {
    RegisterClasses({TBenchPart::StaticClass(), TBenchGroup::StaticClass(), TBenchRoot::StaticClass()});
    return true;
  }();
  (void)done;
}

constexpr int kGroups = 316;
constexpr int kPerGroup = 316;  // 99,856 parts + 316 groups + the root: 100,173 components
// 316 × 316 = 99,856 parts, plus 316 groups and the root, gives 100,173.
constexpr int kComponents = kGroups * kPerGroup + kGroups + 1;

void BM_WriteGrouped(benchmark::State& state) {
  Register();
  auto root = MakeRoot(kGroups, kPerGroup);
  for (auto _ : state) {
    TMemoryStream s;
    WriteComponent(&s, root.get());
    benchmark::DoNotOptimize(s.Size());
  }
  // An iteration-invariant rate multiplies kComponents by the iteration count and divides by the
  // time taken.
  state.counters["components/s"] =
      benchmark::Counter(static_cast<double>(kComponents), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WriteGrouped)->Unit(benchmark::kMillisecond);

void BM_ReadGrouped(benchmark::State& state) {
  Register();
  TMemoryStream s;
  {
    auto root = MakeRoot(kGroups, kPerGroup);
    WriteComponent(&s, root.get());
  }
  for (auto _ : state) {
    // Rewinds the stream that was written once, so each iteration reads the whole tree again; back
    // frees the tree read on the previous pass.
    s.SetPosition(0);
    std::unique_ptr<TComponent> back(ReadComponent(&s, nullptr));
    benchmark::DoNotOptimize(back.get());
  }
  state.counters["components/s"] =
      benchmark::Counter(static_cast<double>(kComponents), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["bytes"] = static_cast<double>(s.Size());
}
BENCHMARK(BM_ReadGrouped)->Unit(benchmark::kMillisecond);

void BM_ReadFlat(benchmark::State& state) {
  Register();
  const int n = static_cast<int>(state.range(0));
  TMemoryStream s;
  {
    auto root = MakeRoot(n, 0);
    WriteComponent(&s, root.get());
  }
  for (auto _ : state) {
    s.SetPosition(0);
    std::unique_ptr<TComponent> back(ReadComponent(&s, nullptr));
    benchmark::DoNotOptimize(back.get());
  }
  state.counters["components/s"] =
      benchmark::Counter(static_cast<double>(n + 1), benchmark::Counter::kIsIterationInvariantRate);
}
// The counts 1,000 and 10,000 put a tenfold size step side by side, so the rate's fall shows the
// growing cost of a single owner.
BENCHMARK(BM_ReadFlat)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A round trip through the text form: binary to text, then that text back to binary, for the
// grouped tree.
void BM_BinaryToTextAndBack(benchmark::State& state) {
  Register();
  TMemoryStream s;
  {
    auto root = MakeRoot(kGroups, kPerGroup);
    WriteComponent(&s, root.get());
  }
  for (auto _ : state) {
    s.SetPosition(0);
    TMemoryStream text, back;
    ObjectBinaryToText(&s, &text);
    text.SetPosition(0);
    ObjectTextToBinary(&text, &back);
    benchmark::DoNotOptimize(back.Size());
  }
  state.counters["components/s"] =
      benchmark::Counter(static_cast<double>(kComponents), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BinaryToTextAndBack)->Unit(benchmark::kMillisecond);

}  // namespace
