// Writing and reading a 100,000 x 10 table as "HTML Format", against the text format on the
// same table (tab-separated CF_TEXT, the package's fastest way in and out). Reading is timed
// as a paste reads: from the block a data object offers to the cells, for every format alike.
// After the runs the program prints the HTML format's speed as a ratio to the text format's,
// by CPU time in the same run, and how much of it is libxml2's HTML parser alone.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <cstring>
#include <string>

#include "formats/html_format.h"
#include "formats/text_formats.h"
#include "ole/html_clipboard.h"

#include "block_data_object.h"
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
          cells->SetValue(c, r, Variant(std::string("r").append(std::to_string(r % 1000)).append("c").append(std::to_string(c))));
        else if (c % 2)
          cells->SetValue(c, r, Variant(int32_t{r * 7 + c}));
        else
          cells->SetValue(c, r, Variant(r * 0.25 + c));
      }
    return keep;
  }();
  return table;
}

// The block a copy through the format TOut puts on the clipboard for the table.
template <class TOut>
const std::string& BlockOf() {
  static const std::string block = [] {
    TOut out(nullptr);
    const String s = out.GetString(Table().get());
    std::string bytes(static_cast<size_t>(out.BufferSize(s)), '\0');
    out.StringToBuffer(bytes.data(), s, static_cast<Integer>(bytes.size()));
    return bytes;
  }();
  return block;
}

const std::string& TextBlock() { return BlockOf<TkuvOutText>(); }
const std::string& UnicodeTextBlock() { return BlockOf<TkuvOutUnicodeText>(); }
const std::string& HtmlBlock() { return BlockOf<TkuvOutHtml>(); }

void BM_WriteText(benchmark::State& state) {
  TkuvOutText out(nullptr);
  for (auto _ : state) {
    String s = out.GetString(Table().get());
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(TextBlock().size()));
}
BENCHMARK(BM_WriteText)->Unit(benchmark::kMillisecond);

void BM_WriteHtml(benchmark::State& state) {
  TkuvOutHtml out(nullptr);
  for (auto _ : state) {
    String s = out.GetString(Table().get());
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(HtmlBlock().size()));
}
BENCHMARK(BM_WriteHtml)->Unit(benchmark::kMillisecond);

// A paste of Block through In: the data object's block to cells.
void Paste(benchmark::State& state, TkuvInCustomFormat& in, const std::string& block) {
  ComPtr<IDataObject> offered(new TBlockDataObject(in.FormatEtc().cfFormat, block));
  for (auto _ : state) {
    ComPtr<IUnknown> data = in.SetData(offered);
    if (!data) state.SkipWithError("no cells read");
    benchmark::DoNotOptimize(data.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(block.size()));
}

void BM_PasteText(benchmark::State& state) {
  TkuvInText in(nullptr);
  Paste(state, in, TextBlock());
}
BENCHMARK(BM_PasteText)->Unit(benchmark::kMillisecond);

// The same table as UTF-16 text, which programs offer beside their HTML.
void BM_PasteUnicodeText(benchmark::State& state) {
  TkuvInUnicodeText in(nullptr);
  Paste(state, in, UnicodeTextBlock());
}
BENCHMARK(BM_PasteUnicodeText)->Unit(benchmark::kMillisecond);

void BM_PasteHtml(benchmark::State& state) {
  TkuvInHtml in(nullptr);
  Paste(state, in, HtmlBlock());
}
BENCHMARK(BM_PasteHtml)->Unit(benchmark::kMillisecond);

// The floor under BM_PasteHtml: libxml2's HTML parser over the same fragment, driven as the
// reader drives it, with handlers that do nothing.
void BM_ParserAlone(benchmark::State& state) {
  const std::string& html = HtmlBlock();
  const THtmlFormatHeader header = ReadHtmlFormatHeader(html.data(), html.size());
  if (!header.HasFragment) {
    state.SkipWithError("no fragment");
    return;
  }
  const size_t start = header.StartFragment, end = header.EndFragment;
  for (auto _ : state) {
    htmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.startElement = [](void*, const xmlChar*, const xmlChar**) {};
    sax.endElement = [](void*, const xmlChar*) {};
    sax.characters = [](void*, const xmlChar*, int) {};
    sax.ignorableWhitespace = [](void*, const xmlChar*, int) {};
    htmlParserCtxtPtr ctxt = htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
    htmlCtxtUseOptions(ctxt, HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC);
    htmlParseChunk(ctxt, html.data() + start, static_cast<int>(end - start), 1);
    htmlFreeParserCtxt(ctxt);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
}
BENCHMARK(BM_ParserAlone)->Unit(benchmark::kMillisecond);

void PrintRatios(const RatioReporter& r) {
  // HTML writes several times the bytes of text for the same cells (markup and typed values)
  // and reads them through a general HTML parser: a few times the text format's cost at most.
  r.PrintRatio("BM_WriteHtml", "BM_WriteText", 1.0 / 4);
  r.PrintRatio("BM_PasteHtml", "BM_PasteText", 1.0 / 4);
  r.PrintRatio("BM_PasteHtml", "BM_PasteUnicodeText", 0);
  // The most any reader on this parser could reach, and how much of reading is the parser.
  r.PrintRatio("BM_ParserAlone", "BM_PasteText", 0);
  r.PrintRatio("BM_PasteHtml", "BM_ParserAlone", 0);
  std::printf("blocks: text %zu bytes, UTF-16 text %zu bytes, HTML %zu bytes\n", TextBlock().size(),
              UnicodeTextBlock().size(), HtmlBlock().size());
}

}  // namespace

KUV_BENCH_MAIN_WITH_RATIOS(PrintRatios)
