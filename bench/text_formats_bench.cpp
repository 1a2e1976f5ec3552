// Text parsing and rendering of a 100,000 x 10 table of short fields, against the plain
// memchr split and memcpy join of the same bytes (the near-physical limits). After the runs
// the program prints our speed as a ratio to the peer's, by CPU time in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "formats/rtf_format.h"
#include "formats/text_formats.h"
#include "formats/text_scanner.h"
#include "ratio_reporter.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 10;

// Short fields such as "r123c4", tab-separated, CR LF after every row.
const std::string& TableText() {
  static const std::string text = [] {
    std::string t;
    t.reserve(static_cast<size_t>(kRows) * kCols * 9);
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kCols; ++c) {
        t += 'r';
        t += std::to_string(r % 1000);
        t += 'c';
        t += static_cast<char>('0' + c);
        t += c + 1 < kCols ? '\t' : '\r';
      }
      t += '\n';
    }
    return t;
  }();
  return text;
}

// The peer: fields as views by memchr for line ends and tabs.
size_t MemchrSplit(const std::string& text, std::vector<std::string_view>& fields) {
  fields.clear();
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* lineEnd = nl ? nl : end;
    const char* stop = lineEnd > p && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
    while (true) {
      const char* tab = static_cast<const char*>(std::memchr(p, '\t', static_cast<size_t>(stop - p)));
      const char* fe = tab ? tab : stop;
      fields.emplace_back(p, static_cast<size_t>(fe - p));
      if (!tab) break;
      p = tab + 1;
    }
    p = lineEnd + 1;
  }
  return fields.size();
}

// The peer: fields joined by memcpy with tabs and CR LF.
size_t MemcpyJoin(const std::vector<std::string>& fields, std::string& out) {
  size_t total = 0;
  for (const std::string& f : fields) total += f.size() + 1;
  out.resize(total + kRows);
  char* w = out.data();
  for (size_t i = 0; i < fields.size(); ++i) {
    std::memcpy(w, fields[i].data(), fields[i].size());
    w += fields[i].size();
    if ((i + 1) % kCols) {
      *w++ = '\t';
    } else {
      *w++ = '\r';
      *w++ = '\n';
    }
  }
  return static_cast<size_t>(w - out.data());
}

std::vector<std::string> TableFields() {
  std::vector<std::string_view> views;
  MemchrSplit(TableText(), views);
  return {views.begin(), views.end()};
}

ComPtr<IkuvCells> ParsedTable() {
  ComPtr<IUnknown> data;
  TkuvTextParser().ParseText(TableText().c_str(), TableText().size(), data);
  return data.As<IkuvCells>();
}

void BM_MemchrSplit(benchmark::State& state) {
  std::vector<std::string_view> fields;
  fields.reserve(static_cast<size_t>(kRows) * kCols);
  for (auto _ : state) benchmark::DoNotOptimize(MemchrSplit(TableText(), fields));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TableText().size()));
}
BENCHMARK(BM_MemchrSplit)->Unit(benchmark::kMillisecond);

void BM_ParseText(benchmark::State& state) {
  for (auto _ : state) {
    ComPtr<IUnknown> data;
    TkuvTextParser().ParseText(TableText().c_str(), TableText().size(), data);
    benchmark::DoNotOptimize(data.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TableText().size()));
}
BENCHMARK(BM_ParseText)->Unit(benchmark::kMillisecond);

// The first phase alone, with each block marking (0: portable, 1: the fastest there is).
void BM_SplitTextLines(benchmark::State& state) {
  const TBlockMarking marking = state.range(0) ? FastestBlockMarking() : TBlockMarking::Portable;
  std::vector<TTextLine> lines;
  lines.reserve(kRows);
  for (auto _ : state) {
    lines.clear();
    benchmark::DoNotOptimize(SplitTextLines(TableText().data(), TableText().size(), lines, marking));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TableText().size()));
}
BENCHMARK(BM_SplitTextLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MemcpyJoin(benchmark::State& state) {
  std::vector<std::string> fields = TableFields();
  std::string out;
  for (auto _ : state) benchmark::DoNotOptimize(MemcpyJoin(fields, out));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TableText().size()));
}
BENCHMARK(BM_MemcpyJoin)->Unit(benchmark::kMillisecond);

void BM_RenderText(benchmark::State& state) {
  ComPtr<IkuvCells> cells = ParsedTable();
  TkuvOutText renderer(nullptr);
  for (auto _ : state) {
    String s = renderer.GetString(cells.get());
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TableText().size()));
}
BENCHMARK(BM_RenderText)->Unit(benchmark::kMillisecond);

void BM_RenderRtf(benchmark::State& state) {
  ComPtr<IkuvCells> cells = ParsedTable();
  TkuvOutRtf renderer(nullptr);
  for (auto _ : state) {
    String s = renderer.GetString(cells.get());
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TableText().size()));
}
BENCHMARK(BM_RenderRtf)->Unit(benchmark::kMillisecond);

void PrintRatios(const RatioReporter& r) {
  r.PrintRatio("BM_ParseText", "BM_MemchrSplit", 1.0 / 3);
  r.PrintRatio("BM_RenderText", "BM_MemcpyJoin", 1.0 / 4);
  // Rich text writes several times the bytes of plain text for the same cells: shown for
  // comparison, the target is the plain text's.
  r.PrintRatio("BM_RenderRtf", "BM_MemcpyJoin", 0);
}

}  // namespace

KUV_BENCH_MAIN_WITH_RATIOS(PrintRatios)
