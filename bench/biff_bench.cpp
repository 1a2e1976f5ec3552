// Writing and reading a 65,536 x 10 workbook (numbers, dates, short texts), in cells per
// second, with the reader's peak heap use against the workbook's size plus the cells.
// bench/biff_peers.sh runs this and xlwt/xlrd on the same data and prints the ratios.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <sys/resource.h>

#include "cells/cells.h"
#include "formats/biff_formats.h"
#include "formats/biff_parser.h"
#include "formats/biff_writer.h"
#include "ole/data_object.h"
#include "ole/global_memory.h"
#include "rtl/large_memory.h"

#include "block_data_object.h"

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};
bool g_tracking = false;

void Track(int64_t delta) {
  int64_t now = g_live.fetch_add(delta) + delta;
  int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
}

// Page faults so far (each costs microseconds on a virtual machine, whatever the load).
long PageFaults() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

// Reports the page faults taken from Since on, per iteration, as the counter "faults".
void CountFaults(benchmark::State& state, long since) {
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(PageFaults() - since), benchmark::Counter::kAvgIterations);
}

}  // namespace

// Heap accounting for the peak-memory figure, by the allocator's own block sizes (and the
// platform's large buffers, which are mapped or allocated apart, by theirs). Replacing
// the global operators is meant here, so g++'s new/free pairing warning does not apply.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(size_t n) {
  void* p = std::malloc(n);
  if (!p) throw std::bad_alloc();
  if (g_tracking) Track(static_cast<int64_t>(malloc_usable_size(p)));
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  if (g_tracking) Track(-static_cast<int64_t>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void* operator new[](size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }

namespace {
const bool kObservingBuffers = (SetBufferObserver([](int64_t delta) {
                                  if (g_tracking) Track(delta);
                                }),
                                true);
}  // namespace

namespace {

// A BIFF8 worksheet holds at most 65,536 rows (xlwt refuses more too), so the 100,000-row
// table of the target becomes the largest one that fits.
constexpr Integer kRows = 65536;
constexpr Integer kCols = 10;

// Columns 0-3 numbers (integers and fractions), 4-6 dates, 7-9 short texts.
ComPtr<IkuvCells> MakeTable() {
  ComPtr<TkuvColumnarCells> cells = new TkuvColumnarCells(kCols, kRows);
  for (Integer c = 4; c < 7; ++c) cells->SetDisplayFormat(c, "Biff8", Variant("dd/mm/yyyy"));
  char text[32];
  for (Integer r = 0; r < kRows; ++r) {
    cells->SetValue(0, r, Variant(int32_t{r}));
    cells->SetValue(1, r, Variant(r * 0.5 + 0.25));
    cells->SetValue(2, r, Variant(int32_t{-r * 7}));
    cells->SetValue(3, r, Variant(r / 3.0));
    for (Integer c = 4; c < 7; ++c) cells->SetValue(c, r, Variant::Date(40000 + r % 3000 + c));
    for (Integer c = 7; c < 10; ++c) {
      std::snprintf(text, sizeof text, "item %d-%d", r, c);
      cells->SetValue(c, r, Variant(text));
    }
  }
  return cells->AsCells();
}

const ComPtr<IkuvCells>& Table() {
  static ComPtr<IkuvCells> table = MakeTable();
  return table;
}

const TMemoryStream& Workbook() {
  static TMemoryStream* m = [] {
    auto* s = new TMemoryStream;
    TkuvBiffWriter(s, {}, Table()).WriteWorkbook();
    return s;
  }();
  return *m;
}

// The table as the clipboard holds it: a compound file in global memory (also saved as an
// .xls file for the peers when KUV_BIFF_BENCH_OUT names one).
const std::string& CompoundFile() {
  static std::string* image = [] {
    TkuvOutBiff8 out(nullptr);
    STGMEDIUM medium;
    out.GetData(Table().As<IUnknown>(), out.FormatEtc(), medium, false);
    auto* s = new std::string(static_cast<const char*>(GlobalLock(medium.hGlobal)),
                              GlobalSize(medium.hGlobal));
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    if (const char* path = std::getenv("KUV_BIFF_BENCH_OUT")) {
      if (FILE* f = std::fopen(path, "wb")) {
        std::fwrite(s->data(), 1, s->size(), f);
        std::fclose(f);
      }
    }
    return s;
  }();
  return *image;
}

// The cells themselves: 16 bytes a value plus the text payloads the table holds.
constexpr double kCellsBytes = 16.0 * kRows * kCols + 3.0 * kRows * 48;

void BM_WriteCompoundFile(benchmark::State& state) {
  TkuvOutBiff8 out(nullptr);
  ComPtr<IUnknown> data = Table().As<IUnknown>();
  const long faults = PageFaults();
  for (auto _ : state) {
    STGMEDIUM medium;
    out.GetData(data, out.FormatEtc(), medium, false);
    state.PauseTiming();
    ReleaseStgMedium(&medium);
    state.ResumeTiming();
  }
  CountFaults(state, faults);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_WriteCompoundFile)->Unit(benchmark::kMillisecond);

// The workbook as a spreadsheet program offers it (TBlockDataObject), so that the peers,
// which read the same bytes in memory, are timed alike.
void BM_ReadCompoundFile(benchmark::State& state) {
  TkuvInBiff8 in(nullptr);
  ComPtr<IDataObject> offered(new TBlockDataObject(in.FormatEtc().cfFormat, CompoundFile()));
  // The heap is watched on the first read of the program only: later reads take string blocks
  // that the string pool kept from earlier ones, which the count would not see.
  static int64_t worst = 0;
  const long faults = PageFaults();
  for (auto _ : state) {
    g_tracking = worst == 0;
    g_live.store(0);
    g_peak.store(0);
    ComPtr<IUnknown> data = in.SetData(offered);
    benchmark::DoNotOptimize(data.get());
    if (g_tracking) worst = std::max(worst, g_peak.load());
    g_tracking = false;
    state.PauseTiming();
    data = nullptr;
    state.ResumeTiming();
  }
  CountFaults(state, faults);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
  double book = static_cast<double>(CompoundFile().size());
  state.counters["workbook_MB"] = book / 1e6;
  state.counters["peak_MB"] = static_cast<double>(worst) / 1e6;
  state.counters["peak_budget_ratio"] = static_cast<double>(worst) / (3.0 * book + kCellsBytes);
}
BENCHMARK(BM_ReadCompoundFile)->Unit(benchmark::kMillisecond);

void BM_WriteWorkbook(benchmark::State& state) {
  const ComPtr<IkuvCells>& table = Table();
  const long faults = PageFaults();
  for (auto _ : state) {
    TMemoryStream m;
    TkuvBiffWriter(&m, {}, table).WriteWorkbook();
    benchmark::DoNotOptimize(m.Memory());
  }
  CountFaults(state, faults);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
}
BENCHMARK(BM_WriteWorkbook)->Unit(benchmark::kMillisecond);

void BM_ReadWorkbook(benchmark::State& state) {
  TMemoryStream& book = const_cast<TMemoryStream&>(Workbook());
  // Watched on its first read too; string blocks kept from the compound file reads above are
  // reused here unseen, so this figure leaves the texts' records out.
  static int64_t worst = 0;
  const long faults = PageFaults();
  for (auto _ : state) {
    // The heap is watched on the first read only, so that the count costs the others nothing.
    g_tracking = worst == 0;
    g_live.store(0);
    int64_t before = 0;
    g_peak.store(before);
    book.SetPosition(0);
    ComPtr<IUnknown> data;
    {
      TkuvBiffParser parser(&book);
      parser.ReadCells(data);
    }
    benchmark::DoNotOptimize(data.get());
    if (g_tracking) worst = std::max(worst, g_peak.load() - before);
    g_tracking = false;
    // Freeing the table is the consumer's business, as it is for the peer.
    state.PauseTiming();
    data = nullptr;
    state.ResumeTiming();
  }
  CountFaults(state, faults);
  state.SetItemsProcessed(state.iterations() * kRows * kCols);
  state.counters["workbook_MB"] = static_cast<double>(book.Size()) / 1e6;
  state.counters["peak_MB"] = static_cast<double>(worst) / 1e6;
  state.counters["peak_budget_ratio"] =
      static_cast<double>(worst) / (3.0 * static_cast<double>(book.Size()) + kCellsBytes);
}
BENCHMARK(BM_ReadWorkbook)->Unit(benchmark::kMillisecond);

}  // namespace
