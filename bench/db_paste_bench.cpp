// Block paste of 100,000 rows x 10 columns (integers, reals, money, short texts, dates) from
// BIFF8 workbooks another program placed on the clipboard into a SQLite table, through a data-
// aware grid and its controller, against the sqlite3 shell's .import of the same rows as CSV
// into the same schema; both into a fresh database file. A BIFF8 worksheet holds at most
// 65,536 rows, so the rows come as two workbooks of 50,000 rows (titles in the first row),
// pasted one after the other. The workbooks and the CSV are written once by xlwt, the other
// program. Wall-clock time, since the shell is another process; the ratios of the fastest runs
// (wall and CPU time: the shell's CPU time is its own as a child process) and the memory the
// paste took are printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/biff_formats.h"
#include "ole/clipboard.h"
#include "ole/data_object.h"
#include "paste_rows.h"
#include "sqlite_grid_form.h"
#include "sqlite_shell_import.h"
#include "win/winuser.h"

namespace {

const char* kSchema =
    "CREATE TABLE t (id INTEGER, a INTEGER, b INTEGER, x REAL, y REAL, m MONEY, s1 VARCHAR(16), "
    "s2 VARCHAR(16), d1 DATE, d2 DATE)";

using namespace paste_rows;

long PeakKilobytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double g_ours = 0, g_shell = 0, g_oursCpu = 0, g_shellCpu = 0;
long g_memory = 0;

void BM_GridBlockPaste(benchmark::State& state) {
  if (!MakeFiles()) {
    state.SkipWithError("xlwt (python3-xlwt) could not write the workbooks");
    return;
  }
  std::string books[kRows / kPerBook];
  for (int b = 0; b < kRows / kPerBook; ++b) books[b] = ReadFile(Folder() + "/rows" + std::to_string(b) + ".xls");
  std::string file = Folder() + "/ours.db";
  const CLIPFORMAT biff8 = RegisterClipboardFormatA("Biff8");
  for (auto _ : state) {
    FreshDatabase(file, kSchema);
    long before = PeakKilobytes();
    auto* view = new SQLiteGridForm(file);
    TkuvDbGrid* kuv = view->Controller;
    (new TkuvInBiff8(view->Form))->SetController(kuv);
    int stored = 0;
    auto start = std::chrono::steady_clock::now();
    double cpu = CpuSeconds();
    for (const std::string& book : books) {
      ComPtr<TStandardDataObject> data(new TStandardDataObject);
      data->Add(biff8, book);
      OleSetClipboard(data.get());
      SendMessage(view->Grid->Handle(), WM_PASTE, 0, 0);
      stored += kuv->LastPastedCount();
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = CpuSeconds() - cpu;
    g_memory = std::max(g_memory, PeakKilobytes() - before);
    OleSetClipboard(nullptr);
    delete view;
    kuvCntrrFinalize();
    if (stored != kRows) {
      state.SkipWithError(("stored " + std::to_string(stored) + " rows").c_str());
      return;
    }
    state.SetIterationTime(s);
    KeepFastest(g_ours, s);
    KeepFastest(g_oursCpu, cpu);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ShellImport(benchmark::State& state) {
  if (!MakeFiles()) {
    state.SkipWithError("xlwt (python3-xlwt) could not write the CSV");
    return;
  }
  TimeShellImport(state, Folder() + "/shell.db", kSchema, Folder() + "/rows.csv", kRows, g_shell, &g_shellCpu);
}

BENCHMARK(BM_GridBlockPaste)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_ours > 0 && g_shell > 0) {
    std::printf("Grid block paste from BIFF8 takes %.2f x the sqlite3 shell's .import time (target <= 2.00): %s\n",
                g_ours / g_shell, g_ours / g_shell <= 2.0 ? "met" : "NOT met");
    if (g_oursCpu > 0 && g_shellCpu > 0)
      std::printf("CPU time: %.0f ms vs %.0f ms, %.2f x\n", g_oursCpu * 1e3, g_shellCpu * 1e3, g_oursCpu / g_shellCpu);
    std::printf("Peak memory added by the paste (cells of one 50,000-row workbook and the dataset's rows): %ld KB\n",
                g_memory);
  }
  benchmark::Shutdown();
  return 0;
}
