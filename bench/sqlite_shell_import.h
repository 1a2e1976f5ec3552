// The sqlite3 shell's .import as the peer of the dataset benchmarks: a fresh database file
// with a given schema, the shell importing a CSV file into table t, the fastest run kept (wall
// time, and the CPU time the shell used, for comparing on a busy machine).
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

// Keeps the fastest of the runs in Best (0: none yet).
inline void KeepFastest(double& best, double seconds) {
  if (best == 0 || seconds < best) best = seconds;
}

// CPU seconds used so far by this process (Children: by its finished child processes).
inline double CpuSeconds(bool children = false) {
  if (!children) {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
  }
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// Replaces File by an empty database holding Schema.
inline void FreshDatabase(const std::string& file, const char* schema) {
  std::remove(file.c_str());
  std::remove((file + "-journal").c_str());
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

// Times the shell's `.import --csv Csv t` into a fresh File per iteration; the fastest in Best
// (and the least CPU time in BestCpu when given).
inline void TimeShellImport(benchmark::State& state, const std::string& file, const char* schema,
                            const std::string& csv, long rows, double& best, double* bestCpu = nullptr) {
  const std::string cmd = "sqlite3 '" + file + "' '.import --csv " + csv + " t'";
  for (auto _ : state) {
    FreshDatabase(file, schema);
    auto start = std::chrono::steady_clock::now();
    double cpu = CpuSeconds(true);
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("the sqlite3 shell failed (is the sqlite3 package installed?)");
      return;
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    KeepFastest(best, s);
    if (bestCpu) KeepFastest(*bestCpu, CpuSeconds(true) - cpu);
  }
  state.SetItemsProcessed(state.iterations() * rows);
}
