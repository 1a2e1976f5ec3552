// Appending 100,000 rows x 10 columns (integers, reals, short texts, dates) to a SQLite table
// through the TDataSet API in one transaction, against the sqlite3 shell's .import of the
// same rows as CSV into the same schema, both into a fresh database file. Wall-clock time,
// since the shell is another process; the ratio of the fastest runs is printed at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "db/sqlite_dataset.h"
#include "sqlite_shell_import.h"

namespace {

constexpr int kRows = 100000;
const char* kSchema =
    "CREATE TABLE t (id INTEGER, a INTEGER, b INTEGER, x REAL, y REAL, z REAL, s1 VARCHAR(16), "
    "s2 VARCHAR(16), d1 DATE, d2 DATE)";

std::string Folder() {
  static std::string folder = [] {
    char tmpl[] = "/tmp/kuv_sqlite_bench_XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  return folder;
}

String Name(int i) { return "name" + std::to_string(i % 5000); }
String Code(int i) { return String("c").append(std::to_string(i * 7 % 100003)); }
TDateTime Day(int i) { return EncodeDate(2000, 1, 1) + i % 3650; }

// The same rows as CSV, written once.
std::string CsvFile() {
  static std::string csv = [] {
    std::string path = Folder() + "/rows.csv";
    std::FILE* f = std::fopen(path.c_str(), "w");
    for (int i = 0; i < kRows; ++i) {
      Word y1, m1, d1, y2, m2, d2;
      DecodeDate(Day(i), y1, m1, d1);
      DecodeDate(Day(i * 3), y2, m2, d2);
      std::fprintf(f, "%d,%d,%d,%s,%s,%s,%s,%s,%04u-%02u-%02u,%04u-%02u-%02u\n", i, i * 3, i % 1000,
                   FloatToStr(i * 0.5).c_str(), FloatToStr(i / 3.0).c_str(), FloatToStr(i * 1.25).c_str(),
                   Name(i).c_str(), Code(i).c_str(), y1, m1, d1, y2, m2, d2);
    }
    std::fclose(f);
    return path;
  }();
  return csv;
}

double g_ours = 0, g_shell = 0;

void BM_DataSetAppend(benchmark::State& state) {
  std::string file = Folder() + "/ours.db";
  for (auto _ : state) {
    FreshDatabase(file, kSchema);
    auto start = std::chrono::steady_clock::now();
    {
      TSQLiteDataSet ds(nullptr);
      ds.SetDatabaseName(file);
      ds.SetTableName("t");
      ds.Open();
      TField* f[10];
      for (int c = 0; c < 10; ++c) f[c] = ds.Fields()[c];
      ds.StartTransaction();
      for (int i = 0; i < kRows; ++i) {
        ds.Append();
        f[0]->SetAsInteger(i);
        f[1]->SetAsInteger(i * 3);
        f[2]->SetAsInteger(i % 1000);
        f[3]->SetAsFloat(i * 0.5);
        f[4]->SetAsFloat(i / 3.0);
        f[5]->SetAsFloat(i * 1.25);
        f[6]->SetAsString(Name(i));
        f[7]->SetAsString(Code(i));
        f[8]->SetAsDateTime(Day(i));
        f[9]->SetAsDateTime(Day(i * 3));
        ds.Post();
      }
      ds.Commit();
      ds.Close();
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    KeepFastest(g_ours, s);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ShellImport(benchmark::State& state) {
  TimeShellImport(state, Folder() + "/shell.db", kSchema, CsvFile(), kRows, g_shell);
}

BENCHMARK(BM_DataSetAppend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ShellImport)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_ours > 0 && g_shell > 0)
    std::printf("TDataSet append takes %.2f x the sqlite3 shell's .import time (target <= 2.00): %s\n",
                g_ours / g_shell, g_ours / g_shell <= 2.0 ? "met" : "NOT met");
  benchmark::Shutdown();
  return 0;
}
