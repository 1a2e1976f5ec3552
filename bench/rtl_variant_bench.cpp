// Copying a million Variants: numeric values copy without allocating and strings copy by
// reference, so the allocations per copy stay at zero; a plain tagged union that owns its
// strings (std::variant with std::string) is the peer that allocates for every long string.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "ratio_reporter.h"
#include "rtl/variant.h"

namespace {
size_t g_allocations = 0;
}

// Every allocation of the program passes here and is counted. Kept out of line so that the
// compiler pairs each new with its delete and not with the malloc and free inside.
[[gnu::noinline]] void* operator new(std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n) {
  ++g_allocations;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr size_t kCount = 1000000;

enum Mix { kNumeric, kMixed };

// Numeric: integers, doubles, money, dates, booleans, bytes, Empty and Null. Mixed adds a
// String and an OleStr in every ten values (each a copy of one shared value).
std::vector<Variant> MakeVariants(Mix mix) {
  const Variant text(String("a string longer than any small-string buffer"));
  const Variant wide(WideString(u"a wide string longer than any small-string buffer"));
  std::vector<Variant> v;
  v.reserve(kCount);
  for (size_t i = 0; i < kCount; ++i) {
    switch (i % 10) {
      case 0: v.emplace_back(static_cast<int32_t>(i)); break;
      case 1: v.emplace_back(i * 0.5); break;
      case 2: v.emplace_back(Currency{static_cast<int64_t>(i) * 100}); break;
      case 3: v.push_back(Variant::Date(37623.5)); break;
      case 4: v.emplace_back(i % 3 == 0); break;
      case 5: v.emplace_back(static_cast<uint8_t>(i)); break;
      case 6: v.emplace_back(); break;
      case 7: v.push_back(Variant::Null()); break;
      case 8: v.push_back(mix == kMixed ? text : Variant(static_cast<int16_t>(i))); break;
      default: v.push_back(mix == kMixed ? wide : Variant(static_cast<float>(i))); break;
    }
  }
  return v;
}

void ReportAllocations(benchmark::State& state, size_t allocations, size_t copiesPerIteration) {
  double copies = static_cast<double>(state.iterations()) * static_cast<double>(copiesPerIteration);
  state.counters["allocs_per_copy"] = static_cast<double>(allocations) / copies;
  state.counters["copies"] = benchmark::Counter(copies, benchmark::Counter::kIsRate);
}

// Assigns every value into an emptied table of the same size.
void BM_VariantAssign(benchmark::State& state) {
  const std::vector<Variant> source = MakeVariants(static_cast<Mix>(state.range(0)));
  std::vector<Variant> target(source.size());
  size_t before = g_allocations;
  for (auto _ : state) {
    state.PauseTiming();
    for (auto& t : target) t.Clear();
    state.ResumeTiming();
    for (size_t i = 0; i < source.size(); ++i) target[i] = source[i];
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  ReportAllocations(state, g_allocations - before, source.size());
}
BENCHMARK(BM_VariantAssign)->Arg(kNumeric)->Arg(kMixed)->ArgNames({"mixed"})->Unit(benchmark::kMillisecond);

// Copies the whole table: one allocation for the block of a million variants.
void BM_VariantTableCopy(benchmark::State& state) {
  const std::vector<Variant> source = MakeVariants(static_cast<Mix>(state.range(0)));
  size_t before = g_allocations;
  for (auto _ : state) {
    std::vector<Variant> copy = source;
    benchmark::DoNotOptimize(copy.data());
  }
  ReportAllocations(state, g_allocations - before, source.size());
}
BENCHMARK(BM_VariantTableCopy)->Arg(kNumeric)->Arg(kMixed)->ArgNames({"mixed"})->Unit(benchmark::kMillisecond);

// The peer: a tagged union that owns its strings.
using PlainValue = std::variant<std::monostate, int32_t, double, std::string, std::u16string>;

std::vector<PlainValue> MakePlainValues(Mix mix) {
  std::vector<PlainValue> v;
  v.reserve(kCount);
  for (size_t i = 0; i < kCount; ++i) {
    switch (i % 10) {
      case 8:
        if (mix == kMixed) v.emplace_back(std::string("a string longer than any small-string buffer"));
        else v.emplace_back(static_cast<int32_t>(i));
        break;
      case 9:
        if (mix == kMixed) v.emplace_back(std::u16string(u"a wide string longer than any small-string buffer"));
        else v.emplace_back(i * 0.25);
        break;
      case 6: case 7: v.emplace_back(); break;
      case 1: case 2: case 3: v.emplace_back(i * 0.5); break;
      default: v.emplace_back(static_cast<int32_t>(i)); break;
    }
  }
  return v;
}

void BM_PlainVariantAssign(benchmark::State& state) {
  const std::vector<PlainValue> source = MakePlainValues(static_cast<Mix>(state.range(0)));
  std::vector<PlainValue> target(source.size());
  size_t before = g_allocations;
  for (auto _ : state) {
    // Copies go into empty slots, so that a string cannot reuse the buffer of the last round.
    state.PauseTiming();
    for (auto& t : target) t = std::monostate{};
    state.ResumeTiming();
    for (size_t i = 0; i < source.size(); ++i) target[i] = source[i];
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  ReportAllocations(state, g_allocations - before, source.size());
}
BENCHMARK(BM_PlainVariantAssign)->Arg(kNumeric)->Arg(kMixed)->ArgNames({"mixed"})->Unit(benchmark::kMillisecond);

}  // namespace

void PrintRatios(const RatioReporter& reporter) {
  reporter.PrintRatio("BM_VariantAssign/mixed:1", "BM_PlainVariantAssign/mixed:1", 1.0);
  reporter.PrintRatio("BM_VariantAssign/mixed:0", "BM_PlainVariantAssign/mixed:0", 1.0);
}

KUV_BENCH_MAIN_WITH_RATIOS(PrintRatios)
