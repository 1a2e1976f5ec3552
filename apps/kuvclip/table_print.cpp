/*
 * Builds a readable printout of a table for the show command. The first line gives the cells'
 * interface kind and size; the package's own cells add their properties; columnar cells add one
 * line per column. A grid of rows follows, aligned by terminal width rather than byte count.
 * Utf8Length and CharWidth measure the width of UTF-8 text on screen, Visible keeps each cell on
 * one line, and CellCell marks every non-text cell with its type.
 */
#include "table_print.h"

#include <algorithm>
#include <cstdint>

#include "cell_text.h"

namespace {

// Columns a terminal gives the character: 2 for East Asian wide characters, 0 for
// combining marks, 1 otherwise.
size_t CharWidth(uint32_t cp) {
  // Combining diacritical marks and the zero-width range take no column.
  if ((cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x200B && cp <= 0x200F)) return 0;
  if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) ||
      (cp >= 0x20000 && cp <= 0x3FFFD))
    return 2;
  return 1;
}

// The width of UTF-8 text on a terminal.
size_t Utf8Length(const std::string& s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length. A stray continuation byte (0x80–0xBF) counts as a
    // single character, so malformed text still advances.
    size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A sequence cut off at the end of the string is shortened so the loop never reads past it.
    if (len > s.size() - i) len = s.size() - i;
    // 0x7F >> len keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
    // For "é" (C3 A9): (0xC3 & 0x1F) << 6 | 0x29 = 0xE9, width 1.
    uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    n += CharWidth(cp);
    i += len;
  }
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
        // Any other byte below 0x20 becomes \x with two lowercase hex digits, for example 0x1B
        // gives "\x1b".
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

// Text cells print as they are, an empty cell as "(empty)", and every other value gets its type
// name in parentheses.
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
  // std::min stops the subtraction from wrapping when the text is already wider than the column.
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
  // Properties are listed only when the object is the package's own TkuvCells class.
  if (auto* own = dynamic_cast<TkuvCells*>(cells.get())) {
    const TkuvNameList& names = own->PropertyNames();
    for (int i = 0; i < names.Count(); ++i)
      out += "property " + AnsiToUtf8(names[i]) + " = " + CellCell(own->GetProperty(names[i])) + "\n";
  }
  if (columnar)
    for (Integer c = 0; c < cols; ++c) {
      out += "column " + std::to_string(c + 1) + ":";
      if (headed) out += " title \"" + Visible(AnsiToUtf8(headed->GetTitle(c))) + "\",";
      out += " width " + std::to_string(columnar->GetWidth(c)) + ", " + AlignmentName(columnar->GetAlignment(c));
      // The display formats the text formats and workbooks show the column with.
      for (const char* style : {"Text", "Biff8"}) {
        const Variant format = columnar->GetDisplayFormat(c, style);
        if (!format.IsEmpty()) out += std::string(", ") + style + " format " + CellCell(format);
      }
      out += "\n";
    }
  // A table with no rows or no columns ends after its header and column lines.
  if (cols == 0 || rows == 0) return out;

  // The grid: a header of column numbers (or titles), then one line per row.
  std::vector<std::vector<std::string>> grid(static_cast<size_t>(rows) + 1);
  // An empty corner sits above the row-number column, so every grid line has cols + 1 entries.
  grid[0].push_back("");
  for (Integer c = 0; c < cols; ++c)
    grid[0].push_back(headed ? Visible(AnsiToUtf8(headed->GetTitle(c))) : std::to_string(c + 1));
  for (Integer r = 0; r < rows; ++r) {
    auto& line = grid[static_cast<size_t>(r) + 1];
    line.push_back(std::to_string(r + 1));
    for (Integer c = 0; c < cols; ++c) line.push_back(CellCell(cells->GetValue(c, r)));
  }
  // Entry 0 holds the width of the row numbers, and entry c + 1 holds the width of column c.
  std::vector<size_t> widths(static_cast<size_t>(cols) + 1, 0);
  for (const auto& line : grid)
    for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], Utf8Length(line[i]));
  for (const auto& line : grid) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      // Row numbers are right-aligned. The last column is not padded, so no line ends in blanks.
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
