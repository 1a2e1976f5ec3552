// The RTF output read by a real RTF reader (unrtf): its text rendering must show every cell,
// escaped characters restored, row by row in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "formats/rtf_format.h"
#include "vcl/graphics.h"

namespace {

// Runs unrtf over the RTF file and returns its text output (empty when it could not run).
String RunUnrtf(const String& rtfPath) {
  String cmd = "unrtf --text '" + rtfPath + "' 2>/dev/null";
  std::FILE* pipe = ::popen(cmd.c_str(), "r");
  if (!pipe) return String();
  String out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

// The lines unrtf writes for table rows: the text after its header, one row per line, cells
// preceded by tabs.
std::vector<String> TableLines(const String& text) {
  std::vector<String> lines;
  std::istringstream in(text);
  String line;
  bool body = false;
  while (std::getline(in, line)) {
    if (line.rfind("-----", 0) == 0) {
      body = true;
      continue;
    }
    if (body && !line.empty()) lines.push_back(line);
  }
  return lines;
}

TEST(RtfInterop, UnrtfReadsTheCellsInOrder) {
  auto* cells = new TkuvHeadedCells(3, 2);
  ComPtr<IkuvHeadedCells> keep(cells->AsHeaded());
  TFont arial;
  arial.SetName("Arial");
  arial.SetSize(10);
  arial.SetCharset(0);
  cells->SetFont(&arial);
  const char* titles[] = {"Name", "Price", "Note"};
  for (int c = 0; c < 3; ++c) cells->SetTitle(c, titles[c]);
  cells->SetWidth(0, 64);
  cells->SetWidth(1, 100);
  cells->SetWidth(2, 80);
  cells->SetAlignment(1, taRightJustify);
  cells->SetValue(0, 0, Variant("Apple"));
  cells->SetValue(1, 0, Variant(1.5));
  cells->SetValue(2, 0, Variant("a\\b {c}"));
  cells->SetValue(0, 1, Variant("Pear"));
  cells->SetValue(1, 1, Variant(int32_t(12)));
  cells->SetValue(2, 1, Variant("last"));

  const String path = String(KUV_BUILD_DIR) + "/rtf_interop_test.rtf";
  {
    std::ofstream f(path, std::ios::binary);
    f << TkuvOutRtf(nullptr).GetString(cells->AsUnknown());
  }
  String text = RunUnrtf(path);
  std::remove(path.c_str());
  ASSERT_FALSE(text.empty()) << "unrtf did not run (install the unrtf package)";
  std::vector<String> lines = TableLines(text);
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_EQ(lines[0], "\tName\tPrice\tNote");
  EXPECT_EQ(lines[1], "\tApple\t1.5\ta\\b {c}");
  EXPECT_EQ(lines[2], "\tPear\t12\tlast");
}

}  // namespace
