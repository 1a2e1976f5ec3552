// A console reporter that also keeps each benchmark's CPU time per iteration, so that a
// benchmark program can print its speed as ratios against the peers measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.iterations > 0) cpuSeconds_[run.benchmark_name()] = run.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints ours/peer as "speed relative to the peer" (1.0 = as fast), with the target.
  void PrintRatio(const std::string& ours, const std::string& peer, double target) const {
    auto o = cpuSeconds_.find(ours);
    auto p = cpuSeconds_.find(peer);
    if (o == cpuSeconds_.end() || p == cpuSeconds_.end() || o->second <= 0) return;
    double speed = p->second / o->second;
    std::printf("%-16s runs at %.3f of %s's speed (target >= %.3f): %s\n", ours.c_str(), speed, peer.c_str(),
                target, speed >= target ? "met" : "NOT met");
  }

 private:
  std::map<std::string, double> cpuSeconds_;
};

// main() for a benchmark program that reports ratios: runs everything, then calls ratios.
#define KUV_BENCH_MAIN_WITH_RATIOS(ratios)                       \
  int main(int argc, char** argv) {                              \
    benchmark::Initialize(&argc, argv);                          \
    RatioReporter reporter;                                      \
    benchmark::RunSpecifiedBenchmarks(&reporter);                \
    ratios(reporter);                                            \
    benchmark::Shutdown();                                       \
    return 0;                                                    \
  }
