// A PostgreSQL table through the data-aware grid against psql's \copy, in the same run, on a
// private cluster of the benchmark's own (started as the tests start theirs):
//  - block paste of 100,000 rows x 10 columns from two BIFF8 workbooks on the clipboard (see
//    paste_rows.h) into a table with a savepoint per row, against `psql \copy t FROM` of the
//    same rows as CSV into the same schema (target: at most 3 x its time);
//  - `kuvclip db-copy` of those rows to a .txt file, against `psql \copy t TO` a file
//    (target: at least half its speed).
// Wall-clock times (the server works in processes of its own in both), the fastest run of each,
// and the peak memory of the paste and of kuvclip, printed at the end.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "db/pg_dataset.h"
#include "grid_block_paste.h"
#include "paste_rows.h"
#include "sqlite_shell_import.h"
#include "support/pg_cluster.h"

namespace {

using namespace paste_rows;

const char* kSchema =
    "CREATE TABLE %s (id integer, a integer, b integer, x double precision, y double precision, m money, "
    "s1 varchar(16), s2 varchar(16), d1 date, d2 date)";

std::string Schema(const char* table) {
  char buf[400];
  std::snprintf(buf, sizeof buf, kSchema, table);
  return buf;
}

PgCluster* Cluster(benchmark::State& state) {
  PgCluster* cluster = PgCluster::Shared();
  if (!cluster) state.SkipWithError(("no PostgreSQL cluster: " + PgCluster::Error()).c_str());
  return cluster;
}

const std::string& Database(PgCluster* cluster) {
  static const std::string name = cluster->NewDatabase();
  return name;
}

std::string Psql(PgCluster* cluster, const std::string& command) {
  return "psql -X -q -v ON_ERROR_STOP=1 \"" + cluster->ConnInfo(Database(cluster)) + "\" -c \"" + command + "\" >/dev/null";
}

// The kuvclip program built beside this benchmark.
std::string Kuvclip() {
  char self[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
  return path.substr(0, path.rfind('/')) + "/../apps/kuvclip/kuvclip";
}

long PeakKilobytes(int who) {
  rusage u{};
  getrusage(who, &u);
  return u.ru_maxrss;
}

double g_paste = 0, g_copyIn = 0, g_dbCopy = 0, g_copyOut = 0;
long g_pasteMemory = 0;

// Runs Command once per iteration with Before run first (untimed); the fastest in Best.
void TimeCommand(benchmark::State& state, const std::string& before, const std::string& command, double& best) {
  for (auto _ : state) {
    if (!before.empty() && std::system(before.c_str()) != 0) {
      state.SkipWithError(("failed: " + before).c_str());
      return;
    }
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    KeepFastest(best, s);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_GridBlockPaste(benchmark::State& state) {
  PgCluster* cluster = Cluster(state);
  if (!cluster) return;
  if (!MakeFiles()) {
    state.SkipWithError("xlwt (python3-xlwt) could not write the workbooks");
    return;
  }
  std::vector<std::string> books;
  for (int b = 0; b < kRows / kPerBook; ++b) books.push_back(ReadFile(Folder() + "/rows" + std::to_string(b) + ".xls"));
  for (auto _ : state) {
    cluster->Exec(Database(cluster), "DROP TABLE IF EXISTS t; " + Schema("t"));
    long before = PeakKilobytes(RUSAGE_SELF);
    auto* form = new TForm(nullptr);
    auto* ds = new TPgDataSet(form);
    ds->SetConnectionString(cluster->ConnInfo(Database(cluster)));
    ds->SetTableName("t");
    double s = 0;
    const int stored = PasteWorkbooksThroughGrid(form, ds, books, [&](auto&& paste) {
      auto start = std::chrono::steady_clock::now();
      paste();
      s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      g_pasteMemory = std::max(g_pasteMemory, PeakKilobytes(RUSAGE_SELF) - before);
    });
    if (stored != kRows) {
      state.SkipWithError(("stored " + std::to_string(stored) + " rows").c_str());
      return;
    }
    state.SetIterationTime(s);
    KeepFastest(g_paste, s);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PsqlCopyFrom(benchmark::State& state) {
  PgCluster* cluster = Cluster(state);
  if (!cluster || !MakeFiles()) return;
  cluster->Exec(Database(cluster), "DROP TABLE IF EXISTS t2; " + Schema("t2"));
  TimeCommand(state, Psql(cluster, "TRUNCATE t2"), Psql(cluster, "\\\\copy t2 FROM '" + Folder() + "/rows.csv' CSV"), g_copyIn);
}

// Both copy the table the grid pasted into.
void BM_KuvclipDbCopyToText(benchmark::State& state) {
  PgCluster* cluster = Cluster(state);
  if (!cluster) return;
  TimeCommand(state, "", Kuvclip() + " db-copy \"" + cluster->ConnInfo(Database(cluster)) + "\" t " + Folder() + "/out.txt >/dev/null",
              g_dbCopy);
}

void BM_PsqlCopyTo(benchmark::State& state) {
  PgCluster* cluster = Cluster(state);
  if (!cluster) return;
  TimeCommand(state, "", Psql(cluster, "\\\\copy t TO '" + Folder() + "/psql.txt'"), g_copyOut);
}

BENCHMARK(BM_GridBlockPaste)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PsqlCopyFrom)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_KuvclipDbCopyToText)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PsqlCopyTo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_paste > 0 && g_copyIn > 0)
    std::printf("Grid block paste from BIFF8 into PostgreSQL takes %.2f x psql's \\copy FROM time (target <= 3.00): %s\n",
                g_paste / g_copyIn, g_paste / g_copyIn <= 3.0 ? "met" : "NOT met");
  if (g_dbCopy > 0 && g_copyOut > 0)
    std::printf("kuvclip db-copy to .txt runs at %.2f x the speed of psql's \\copy TO (target >= 0.50): %s\n",
                g_copyOut / g_dbCopy, g_copyOut / g_dbCopy >= 0.5 ? "met" : "NOT met");
  std::printf("Peak memory added by the paste: %ld KB; peak memory of kuvclip db-copy: %ld KB\n", g_pasteMemory,
              PeakKilobytes(RUSAGE_CHILDREN));
  benchmark::Shutdown();
  return 0;
}
