// Writing and reading a 100,000 x 10 table as "HTML Format", against the text format on the
// same table (tab-separated CF_TEXT, the package's fastest way in and out). After the runs
// the program prints the HTML format's speed as a ratio to the text format's, by CPU time
// in the same run.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <cstring>

#include <string>

#include "formats/html_format.h"
#include "formats/text_formats.h"
#include "ratio_reporter.h"

namespace {

constexpr int kRows = 100000;
constexpr int kCols = 10;

// Half texts ("r123c4"), half numbers: integers and fractions.
ComPtr<IkuvCells> Table() {
  static ComPtr<IkuvCells> table = [] {
    auto* cells = new TkuvCells(kCols, kRows);
    ComPtr<IkuvCells> keep(cells->AsCells());
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        if (c < kCols / 2)
          cells->SetValue(c, r, Variant("r" + std::to_string(r % 1000) + "c" + std::to_string(c)));
        else if (c % 2)
          cells->SetValue(c, r, Variant(int32_t{r * 7 + c}));
        else
          cells->SetValue(c, r, Variant(r * 0.25 + c));
      }
    return keep;
  }();
  return table;
}

const String& TextOfTable() {
  static const String text = TkuvOutText(nullptr).GetString(Table().get());
  return text;
}

const String& HtmlOfTable() {
  static const String html = TkuvOutHtml(nullptr).GetString(Table().get());
  return html;
}

void BM_WriteText(benchmark::State& state) {
  TkuvOutText out(nullptr);
  for (auto _ : state) {
    String s = out.GetString(Table().get());
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TextOfTable().size()));
}
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);

void BM_WriteHtml(benchmark::State& state) {
  TkuvOutHtml out(nullptr);
  for (auto _ : state) {
    String s = out.GetString(Table().get());
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(HtmlOfTable().size()));
}
BENCHMARK(BM_WriteHtml)->Unit(benchmark::kMillisecond);

void BM_ReadText(benchmark::State& state) {
  const String& text = TextOfTable();
  for (auto _ : state) {
    ComPtr<IUnknown> data;
    TkuvTextParser().ParseText(text.data(), text.size(), data);
    benchmark::DoNotOptimize(data.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ReadText)->Unit(benchmark::kMillisecond);

void BM_ReadHtml(benchmark::State& state) {
  const String& html = HtmlOfTable();
  TkuvInHtml in(nullptr);
  for (auto _ : state) {
    ComPtr<IUnknown> data = in.ParseBlock(html.data(), html.size());
    benchmark::DoNotOptimize(data.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_ReadHtml)->Unit(benchmark::kMillisecond);

// The floor under BM_ReadHtml: libxml2's HTML parser over the same document with handlers
// that do nothing.
void BM_ParserAlone(benchmark::State& state) {
  const String& html = HtmlOfTable();
  const size_t start = html.find("<html>");
  for (auto _ : state) {
    htmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = [](void*, const xmlChar*, const xmlChar**) {};
    sax.endElement = [](void*, const xmlChar*) {};
    sax.characters = [](void*, const xmlChar*, int) {};
    htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    htmlCtxtUseOptions(ctxt, HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    htmlParseChunk(ctxt, html.data() + start, static_cast<int>(html.size() - start), 1);
    htmlFreeParserCtxt(ctxt);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_ParserAlone)->Unit(benchmark::kMillisecond);

void PrintRatios(const RatioReporter& r) {
  // HTML writes several times the bytes of text for the same cells (markup and typed values)
  // and reads them through a general HTML parser: a few times the text format's cost at most.
  r.PrintRatio("BM_WriteHtml", "BM_WriteText", 1.0 / 4);
  r.PrintRatio("BM_ReadHtml", "BM_ReadText", 1.0 / 4);
  // How much of reading is the HTML parser itself.
  r.PrintRatio("BM_ReadHtml", "BM_ParserAlone", 0);
}

}  // namespace

KUV_BENCH_MAIN_WITH_RATIOS(PrintRatios)
