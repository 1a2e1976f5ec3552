#include "table_print.h"

#include <algorithm>

#include "cell_text.h"

namespace {

size_t Utf8Length(const std::string& s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Control characters written as escapes, so that one cell stays on one line.
std::string Visible(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          static const char* const kHex = "0123456789abcdef";
          out += "\\x";
          out += kHex[(c >> 4) & 15];
          out += kHex[c & 15];
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string CellCell(const Variant& v) {
  switch (v.VType()) {
    case varEmpty: return "(empty)";
    case varString: return Visible(CellDisplayText(v));
    default: return Visible(CellDisplayText(v)) + " (" + CellTypeName(v.VType()) + ")";
  }
}

const char* AlignmentName(TAlignment a) {
  switch (a) {
    case taRightJustify: return "right";
    case taCenter: return "center";
    default: return "left";
  }
}

void Pad(std::string& line, const std::string& text, size_t width) {
  line += text;
  line.append(width - std::min(width, Utf8Length(text)), ' ');
}

}  // namespace

std::string PrintTable(const std::string& source, const ComPtr<IkuvCells>& cells) {
  ComPtr<IkuvColumnarCells> columnar = cells.As<IkuvColumnarCells>();
  ComPtr<IkuvHeadedCells> headed = cells.As<IkuvHeadedCells>();
  const Integer cols = cells->ColCount(), rows = cells->RowCount();
  std::string out = source + ": " +
                    (headed ? "TkuvHeadedCells" : columnar ? "TkuvColumnarCells" : "TkuvCells") +
                    ", " + std::to_string(cols) + (cols == 1 ? " column x " : " columns x ") +
                    std::to_string(rows) + (rows == 1 ? " row\n" : " rows\n");
  if (auto* own = dynamic_cast<TkuvCells*>(cells.get())) {
    const TkuvNameList& names = own->PropertyNames();
    for (int i = 0; i < names.Count(); ++i)
      out += "property " + AnsiToUtf8(names[i]) + " = " + CellCell(own->GetProperty(names[i])) + "\n";
  }
  if (columnar)
    for (Integer c = 0; c < cols; ++c) {
      out += "column " + std::to_string(c + 1) + ":";
      if (headed) out += " title \"" + Visible(AnsiToUtf8(headed->GetTitle(c))) + "\",";
      out += " width " + std::to_string(columnar->GetWidth(c)) + ", " +
             AlignmentName(columnar->GetAlignment(c)) + "\n";
    }
  if (cols == 0 || rows == 0) return out;

  // The grid: a header of column numbers (or titles), then one line per row.
  std::vector<std::vector<std::string>> grid(static_cast<size_t>(rows) + 1);
  grid[0].push_back("");
  for (Integer c = 0; c < cols; ++c)
    grid[0].push_back(headed ? Visible(AnsiToUtf8(headed->GetTitle(c))) : std::to_string(c + 1));
  for (Integer r = 0; r < rows; ++r) {
    auto& line = grid[static_cast<size_t>(r) + 1];
    line.push_back(std::to_string(r + 1));
    for (Integer c = 0; c < cols; ++c) line.push_back(CellCell(cells->GetValue(c, r)));
  }
  std::vector<size_t> widths(static_cast<size_t>(cols) + 1, 0);
  for (const auto& line : grid)
    for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], Utf8Length(line[i]));
  for (const auto& line : grid) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      if (i == 0) {
        text.append(widths[0] - Utf8Length(line[0]), ' ');
        text += line[0];
      } else if (i + 1 == line.size()) {
        text += line[i];
      } else {
        Pad(text, line[i], widths[i]);
      }
      if (i + 1 < line.size()) text += "  ";
    }
    out += text + "\n";
  }
  return out;
}
