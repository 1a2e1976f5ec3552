// One 20 MB stream written into and read back out of a compound file in global memory,
// against the same bytes moved by plain memory copies. The counter "x_plain_copy" is the
// ratio of the two processor times measured in the same run (target: at most 2); processor
// time rather than wall time, so that other work on the machine does not skew the ratio.
// "faults" and "plain_faults" are the page faults of one pass of each: on a virtual machine
// each costs microseconds, and unlike times they do not depend on the load.
#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <string>

#include "ole/storage.h"

namespace {

constexpr size_t kSize = 20u << 20;
constexpr size_t kChunk = 64u << 10;
constexpr DWORD kCreate = STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kRead = STGM_READ | STGM_SHARE_EXCLUSIVE;

std::string Source() {
  std::string s(kSize, '\0');
  for (size_t i = 0; i < kSize; ++i) s[i] = static_cast<char>(i * 2654435761u >> 24);
  return s;
}

// Writes Data into a stream of a new compound file and reads it back into Out.
void ThroughCompoundFile(const std::string& data, std::string& out) {
  ComPtr<ILockBytes> bytes;
  OleCheck(CreateILockBytesOnHGlobal(nullptr, 1, bytes.Put()));
  {
    ComPtr<IStorage> root;
    OleCheck(StgCreateDocfileOnILockBytes(bytes.get(), kCreate, 0, root.Put()));
    ComPtr<IStream> s;
    OleCheck(root->CreateStream(u"Data", kCreate, 0, 0, s.Put()));
    ULONG n = 0;
    for (size_t at = 0; at < data.size(); at += kChunk)
      OleCheck(s->Write(data.data() + at, static_cast<ULONG>(std::min(kChunk, data.size() - at)), &n));
  }
  ComPtr<IStorage> root;
  OleCheck(StgOpenStorageOnILockBytes(bytes.get(), nullptr, kRead, nullptr, 0, root.Put()));
  ComPtr<IStream> s;
  OleCheck(root->OpenStream(u"Data", nullptr, kRead, 0, s.Put()));
  ULONG got = 0;
  for (size_t at = 0; at < out.size(); at += got) {
    OleCheck(s->Read(out.data() + at, static_cast<ULONG>(std::min(kChunk, out.size() - at)), &got));
    if (!got) break;
  }
}

// The same bytes copied into a memory block and back out, in the same chunks.
void ThroughPlainCopy(const std::string& data, std::string& out) {
  std::string block(data.size(), '\0');
  for (size_t at = 0; at < data.size(); at += kChunk)
    std::memcpy(block.data() + at, data.data() + at, std::min(kChunk, data.size() - at));
  benchmark::DoNotOptimize(block.data());
  for (size_t at = 0; at < data.size(); at += kChunk)
    std::memcpy(out.data() + at, block.data() + at, std::min(kChunk, data.size() - at));
}

double CpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long PageFaults() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

void BM_CompoundFileStream20MB(benchmark::State& state) {
  const std::string data = Source();
  std::string out(kSize, '\0');
  double compound = 0, plain = 0;
  long compoundFaults = 0, plainFaults = 0;
  for (auto _ : state) {
    long f0 = PageFaults();
    double t0 = CpuSeconds();
    ThroughCompoundFile(data, out);
    double t1 = CpuSeconds();
    long f1 = PageFaults();
    ThroughPlainCopy(data, out);
    double t2 = CpuSeconds();
    compound += t1 - t0;
    plain += t2 - t1;
    compoundFaults += f1 - f0;
    plainFaults += PageFaults() - f1;
    benchmark::DoNotOptimize(out.data());
  }
  if (out != data) state.SkipWithError("the stream did not come back intact");
  state.counters["x_plain_copy"] = plain > 0 ? compound / plain : 0;
  state.counters["faults"] = benchmark::Counter(static_cast<double>(compoundFaults), benchmark::Counter::kAvgIterations);
  state.counters["plain_faults"] = benchmark::Counter(static_cast<double>(plainFaults), benchmark::Counter::kAvgIterations);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_CompoundFileStream20MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_PlainCopy20MB(benchmark::State& state) {
  const std::string data = Source();
  std::string out(kSize, '\0');
  for (auto _ : state) ThroughPlainCopy(data, out);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kSize);
}
BENCHMARK(BM_PlainCopy20MB)->Unit(benchmark::kMillisecond);

}  // namespace
