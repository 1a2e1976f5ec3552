// The private cells format: writing and reading a 100,000 x 10 table of short strings and
// numbers as a "KuvCells" component stream, in cells per second.
#include <benchmark/benchmark.h>

#include "cells/cells_format.h"

namespace {

constexpr Integer kCols = 10;
constexpr Integer kRows = 100000;
constexpr double kCells = static_cast<double>(kCols) * kRows;

// Builds a fresh titled table on each call. Even columns hold the repeating texts "r0" to "r999",
// odd columns the row divided by 4 as a double. keep holds the reference that is returned.
ComPtr<IUnknown> Table() {
  auto* cells = new TkuvHeadedCells(kCols, kRows);
  ComPtr<IUnknown> keep(cells->AsUnknown());
  for (Integer c = 0; c < kCols; ++c) cells->SetTitle(c, "Column " + std::to_string(c));
  for (Integer r = 0; r < kRows; ++r)
    for (Integer c = 0; c < kCols; ++c)
      cells->SetValue(c, r, c % 2 ? Variant(static_cast<double>(r) / 4) : Variant(std::to_string(r % 1000).insert(0, 1, 'r')));
  return keep;
}

void BM_WriteKuvCells(benchmark::State& state) {
  ComPtr<IUnknown> table = Table();
  size_t bytes = 0;
  for (auto _ : state) {
    // Each iteration writes into a new, empty stream, so stream_bytes reports one whole table's
    // size, taken from the last iteration.
    TMemoryStream s;
    WriteCellsStream(&s, table);
    bytes = static_cast<size_t>(s.Size());
    benchmark::DoNotOptimize(s.Memory());
  }
  state.counters["cells_per_second"] =
      benchmark::Counter(kCells * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["stream_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteKuvCells)->Unit(benchmark::kMillisecond);

void BM_ReadKuvCells(benchmark::State& state) {
  TMemoryStream s;
  // The stream is written once, outside the timed loop, and every iteration parses the same bytes
  // from the start, so only reading is timed.
  WriteCellsStream(&s, Table());
  for (auto _ : state) {
    ComPtr<IkuvCells> cells = ReadCellsStream(s.Memory(), static_cast<size_t>(s.Size()));
    benchmark::DoNotOptimize(cells.get());
  }
  state.counters["cells_per_second"] =
      benchmark::Counter(kCells * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadKuvCells)->Unit(benchmark::kMillisecond);

}  // namespace
