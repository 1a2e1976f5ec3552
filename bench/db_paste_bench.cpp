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
#include "sqlite_grid_form.h"
#include "sqlite_shell_import.h"
#include "win/winuser.h"

namespace {

constexpr int kRows = 100000;
constexpr int kPerBook = 50000;
const char* kSchema =
    "CREATE TABLE t (id INTEGER, a INTEGER, b INTEGER, x REAL, y REAL, m MONEY, s1 VARCHAR(16), "
    "s2 VARCHAR(16), d1 DATE, d2 DATE)";

// The rows, as xlwt writes them into the workbooks and as CSV for the shell.
const char* kMakeRows = R"(
import sys, datetime, xlwt
folder = sys.argv[1]
rows, per = int(sys.argv[2]), int(sys.argv[3])
date = xlwt.easyxf(num_format_str='yyyy-mm-dd')
money = xlwt.easyxf(num_format_str='"$"#,##0.00')
base = datetime.date(2000, 1, 1)
def row(i):
    return (i, i * 3, i % 1000, i * 0.5, i / 4.0, (i % 10000) * 0.25, 'name%d' % (i % 5000),
            'c%d' % (i * 7 % 100003), base + datetime.timedelta(days=i % 3650),
            base + datetime.timedelta(days=i * 3 % 3650))
titles = ('id', 'a', 'b', 'x', 'y', 'm', 's1', 's2', 'd1', 'd2')
with open(folder + '/rows.csv', 'w') as csv:
    for i in range(rows):
        r = row(i)
        csv.write('%d,%d,%d,%r,%r,%.2f,%s,%s,%s,%s\n' % (r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7],
                                                      r[8].isoformat(), r[9].isoformat()))
for b in range(rows // per):
    book = xlwt.Workbook()
    sheet = book.add_sheet('rows')
    for c, t in enumerate(titles):
        sheet.write(0, c, t)
    for k in range(per):
        r = row(b * per + k)
        for c in range(10):
            style = date if c >= 8 else money if c == 5 else None
            if style is None:
                sheet.write(k + 1, c, r[c])
            else:
                sheet.write(k + 1, c, r[c], style)
    book.save('%s/rows%d.xls' % (folder, b))
)";

std::string Folder() {
  static std::string folder = [] {
    char tmpl[] = "/tmp/kuv_db_paste_bench_XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return folder;
}

bool MakeFiles() {
  static const bool made = [] {
    std::string script = Folder() + "/make_rows.py";
    std::ofstream(script) << kMakeRows;
    std::string cmd = "/usr/bin/python3 " + script + " " + Folder() + " " + std::to_string(kRows) + " " +
                      std::to_string(kPerBook);
    return std::system(cmd.c_str()) == 0;
  }();
  return made;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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
