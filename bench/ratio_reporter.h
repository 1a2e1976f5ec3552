// A console reporter that also keeps each benchmark's CPU time per iteration, so that a
// benchmark program can print its speed as ratios against the peers measured in the same run.
// With --benchmark_repetitions the fastest repetition counts: on a shared machine the others
// measure the neighbours' load as much as the code.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.iterations <= 0) continue;
      const double t = run.GetAdjustedCPUTime();
      if (run.run_type == Run::RT_Iteration) {
        auto [it, fresh] = fastest_.emplace(run.run_name.str(), t);
        if (!fresh && t < it->second) it->second = t;
      } else if (run.aggregate_name == "median") {
        // Only the aggregates are reported (--benchmark_report_aggregates_only).
        medians_[run.run_name.str()] = t;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints ours/peer as "speed relative to the peer" (1.0 = as fast), with the target (none
  // when target is 0).
  void PrintRatio(const std::string& ours, const std::string& peer, double target) const {
    const double o = Seconds(ours), p = Seconds(peer);
    if (o <= 0 || p <= 0) return;
    double speed = p / o;
    if (target <= 0) {
      std::printf("%-16s runs at %.3f of %s's speed (no target)\n", ours.c_str(), speed, peer.c_str());
      return;
    }
    std::printf("%-16s runs at %.3f of %s's speed (target >= %.3f): %s\n", ours.c_str(), speed, peer.c_str(),
                target, speed >= target ? "met" : "NOT met");
  }

 private:
  double Seconds(const std::string& name) const {
    if (auto it = fastest_.find(name); it != fastest_.end()) return it->second;
    if (auto it = medians_.find(name); it != medians_.end()) return it->second;
    return 0;
  }
  std::map<std::string, double> fastest_;
  std::map<std::string, double> medians_;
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
