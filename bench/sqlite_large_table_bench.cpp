// What a large table costs the user of a data-aware grid: open a SQLite table in the grid, move
// to its last record and block-paste 10 rows, on a table of 1,000,000 rows against the same on
// one of 1,000 rows. A dataset that fetches records on demand does both in about the same time
// and memory; one that reads the table whole at open does not. The tables are made once, each
// with one statement (a recursive CTE). Wall-clock time of the fastest run; the memory is the
// growth of the process's peak resident size during each case (the small table runs first).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cells/cells.h"
#include "sqlite_grid_form.h"
#include "sqlite_shell_import.h"

namespace {

constexpr int kSmall = 1000;
constexpr int kLarge = 1000000;
constexpr int kPasted = 10;

std::string Folder() {
  static std::string folder = [] {
    char tmpl[] = "/tmp/kuv_large_table_bench_XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return folder;
}

// The file of a table of Rows rows, made the first time it is asked for.
std::string TableFile(int Rows) {
  std::string file = Folder() + "/t" + std::to_string(Rows) + ".db";
  static int made[2] = {0, 0};
  int& done = made[Rows == kLarge ? 1 : 0];
  if (!done) {
    FreshDatabase(file, "CREATE TABLE t (id INTEGER PRIMARY KEY, name VARCHAR(40), qty INTEGER, price REAL)");
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                             std::to_string(Rows) +
                             ") INSERT INTO t (name, qty, price) SELECT 'item ' || i, i % 100, i * 0.25 FROM n";
    done = sqlite3_exec(db, fill.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK ? 1 : -1;
    sqlite3_close(db);
  }
  return done == 1 ? file : std::string();
}

long PeakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

ComPtr<IkuvCells> PastedRows() {
  auto* cells = new TkuvCells(3, kPasted + 1);
  ComPtr<IkuvCells> ref(cells->AsCells());
  cells->SetValue(0, 0, Variant(String("name")));
  cells->SetValue(1, 0, Variant(String("qty")));
  cells->SetValue(2, 0, Variant(String("price")));
  for (int r = 1; r <= kPasted; ++r) {
    cells->SetValue(0, r, Variant(String("pasted " + std::to_string(r))));
    cells->SetValue(1, r, Variant(static_cast<double>(r)));
    cells->SetValue(2, r, Variant(r * 1.5));
  }
  return ref;
}

double g_seconds[2] = {0, 0};
long g_memory[2] = {0, 0};

void BM_OpenLastPaste(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const int which = rows == kLarge ? 1 : 0;
  const std::string file = TableFile(rows);
  if (file.empty()) {
    state.SkipWithError("the table could not be made");
    return;
  }
  const long before = PeakKilobytes();
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    auto* view = new SQLiteGridForm(file);
    TSQLiteDataSet* ds = view->DataSet;
    TkuvDbGrid* kuv = view->Controller;
    ds->Last();
    ds->Next();
    kuv->PasteCells(PastedRows());
    Application->ProcessMessages();
    const int stored = kuv->LastPastedCount();
    delete view;
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (stored != kPasted) {
      state.SkipWithError(("stored " + std::to_string(stored) + " rows").c_str());
      return;
    }
    state.SetIterationTime(s);
    KeepFastest(g_seconds[which], s);
  }
  g_memory[which] = PeakKilobytes() - before;
}

BENCHMARK(BM_OpenLastPaste)->Arg(kSmall)->Arg(kLarge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_seconds[0] > 0 && g_seconds[1] > 0) {
    const double ratio = g_seconds[1] / g_seconds[0];
    const long memory = g_memory[1] - g_memory[0];
    std::printf("Open + last + paste 10 rows on 1,000,000 rows takes %.2f x the time on 1,000 rows (%.1f ms vs "
                "%.1f ms; target <= 2.00): %s\n",
                ratio, g_seconds[1] * 1e3, g_seconds[0] * 1e3, ratio <= 2.0 ? "met" : "NOT met");
    std::printf("Peak memory: %ld KB more on 1,000,000 rows than on 1,000 (target <= 20480 KB): %s\n", memory,
                memory <= 20480 ? "met" : "NOT met");
  }
  benchmark::Shutdown();
  return 0;
}
