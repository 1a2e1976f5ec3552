// The cells model's memory and speed: creating and filling a 1,000,000-cell table, with the
// bytes the heap holds per cell (from the C library's allocation statistics) as a counter.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include "cells/cells.h"

namespace {

constexpr Integer kCols = 10;
constexpr Integer kRows = 100000;
constexpr double kCells = static_cast<double>(kCols) * kRows;

// Bytes in use on the heap, mapped blocks included.
size_t HeapInUse() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

// Numbers only: the table itself, 16 bytes a cell plus the row map.
void BM_CreateAndFillNumbers(benchmark::State& state) {
  size_t bytes = 0;
  for (auto _ : state) {
    size_t before = HeapInUse();
    auto* cells = new TkuvCells(kCols, kRows);
    ComPtr<IkuvCells> keep(cells->AsCells());
    for (Integer r = 0; r < kRows; ++r)
      for (Integer c = 0; c < kCols; ++c) cells->SetValue(c, r, Variant(static_cast<double>(r) + c));
    bytes = HeapInUse() - before;
    benchmark::DoNotOptimize(cells);
  }
  state.counters["bytes_per_cell"] = static_cast<double>(bytes) / kCells;
  state.counters["cells_per_second"] =
      benchmark::Counter(kCells * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CreateAndFillNumbers)->Unit(benchmark::kMillisecond);

// Short strings: 16 bytes a cell plus the string payload of each value.
void BM_CreateAndFillStrings(benchmark::State& state) {
  size_t bytes = 0;
  const Variant samples[4] = {Variant("apple"), Variant("pear"), Variant("plum"), Variant("fig")};
  for (auto _ : state) {
    size_t before = HeapInUse();
    auto* cells = new TkuvCells(kCols, kRows);
    ComPtr<IkuvCells> keep(cells->AsCells());
    for (Integer r = 0; r < kRows; ++r)
      for (Integer c = 0; c < kCols; ++c) cells->SetValue(c, r, Variant(String(samples[(r + c) % 4].AsString())));
    bytes = HeapInUse() - before;
    benchmark::DoNotOptimize(cells);
  }
  state.counters["bytes_per_cell"] = static_cast<double>(bytes) / kCells;
  state.counters["cells_per_second"] =
      benchmark::Counter(kCells * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CreateAndFillStrings)->Unit(benchmark::kMillisecond);

// Deleting every other row of a 100,000-cell table moves no values.
void BM_DeleteRows(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto* cells = new TkuvCells(kCols, 10000);
    ComPtr<IkuvCells> keep(cells->AsCells());
    state.ResumeTiming();
    for (Integer r = 0; r < cells->RowCount(); ++r) cells->DeleteRow(r);
    benchmark::DoNotOptimize(cells);
  }
}
BENCHMARK(BM_DeleteRows)->Unit(benchmark::kMillisecond);

}  // namespace
