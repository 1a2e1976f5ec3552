/*
 * Turns the BIFF record structures the writer uses into bytes, appending each record's 4-byte
 * header and then its fields as little-endian values. Fixed-size records give their header the
 * structure's Size. FONT, FORMAT and BOUNDSHEET work out their length from their text, so each
 * header must equal exactly the bytes appended after it.
 */
#include "formats/biff_layouts.h"

#include <cstring>

namespace {

// Grows the vector once and stores each UTF-16 unit as two bytes in place; "Ab" appended at size
// 10 makes the size 14, with the units at 10 and 12.
void AppendUnits(std::vector<uint8_t>& out, const WideString& units) {
  const size_t at = out.size();
  out.resize(at + 2 * units.size());
  for (size_t i = 0; i < units.size(); ++i) le::StoreU16(out.data() + at + 2 * i, units[i]);
}

}  // namespace

void TkuvBiffBof::Append(std::vector<uint8_t>& out) const {
  // Four 16-bit and two 32-bit fields: 8 + 8 = 16 bytes, as Size says.
  AppendBiffHeader(out, biffBOF, Size);
  le::AppendU16(out, Version);
  le::AppendU16(out, Substream);
  le::AppendU16(out, Build);
  le::AppendU16(out, Year);
  le::AppendU32(out, History);
  le::AppendU32(out, LowestVersion);
}

// 4 + 4 + 2 + 2 and the unused 2 give the 14 bytes of the BIFF8 layout.
void TkuvBiffDimensions::Append(std::vector<uint8_t>& out) const {
  AppendBiffHeader(out, biffDIMENSIONS, Size);
  le::AppendU32(out, FirstRow);
  le::AppendU32(out, LastRow);
  le::AppendU16(out, FirstCol);
  le::AppendU16(out, LastCol);
  le::AppendU16(out, 0);
}

// 2 + 2 + 2 + 4 × 1 + 4 + 4 + 2 = 20 bytes.
void TkuvBiffXF::Append(std::vector<uint8_t>& out) const {
  AppendBiffHeader(out, biffXF, Size);
  le::AppendU16(out, Font);
  le::AppendU16(out, Format);
  le::AppendU16(out, TypeProtection);
  le::AppendU8(out, Alignment);
  le::AppendU8(out, Rotation);
  le::AppendU8(out, Indent);
  le::AppendU8(out, UsedAttributes);
  le::AppendU32(out, Borders);
  le::AppendU32(out, MoreBorders);
  le::AppendU16(out, PatternColours);
}

void TkuvBiffFont::Append(std::vector<uint8_t>& out) const {
  // 14 bytes of fields up to NameOffset, a count byte, a flags byte and two bytes per unit; for
  // "Arial" that is 14 + 2 + 10 = 26.
  AppendBiffHeader(out, biffFONT, NameOffset + 2 + 2 * Name.size());
  le::AppendU16(out, Height);
  le::AppendU16(out, Options);
  le::AppendU16(out, Colour);
  le::AppendU16(out, Weight);
  le::AppendU16(out, Escapement);
  le::AppendU8(out, Underline);
  le::AppendU8(out, Family);
  le::AppendU8(out, Charset);
  le::AppendU8(out, 0);
  le::AppendU8(out, static_cast<uint8_t>(Name.size()));
  // Flags 1: the name's characters are UTF-16.
  le::AppendU8(out, 1);
  AppendUnits(out, Name);
}

void TkuvBiffFormat::AppendNarrow(std::vector<uint8_t>& out, Word index, const char* text, size_t count) {
  // Index, 16-bit count and flags 0 (8-bit characters) take TextOffset + 3 bytes; "0.00" gives 2 +
  // 3 + 4 = 9.
  AppendBiffHeader(out, biffFORMAT, TextOffset + 3 + count);
  le::AppendU16(out, index);
  le::AppendU16(out, static_cast<uint16_t>(count));
  le::AppendU8(out, 0);
  out.insert(out.end(), text, text + count);
}

void TkuvBiffFormat::AppendWide(std::vector<uint8_t>& out, Word index, const WideString& text) {
  // Same layout with flags 1 and two bytes per character; "0.00" gives 2 + 3 + 8 = 13.
  AppendBiffHeader(out, biffFORMAT, TextOffset + 3 + 2 * text.size());
  le::AppendU16(out, index);
  le::AppendU16(out, static_cast<uint16_t>(text.size()));
  le::AppendU8(out, 1);
  AppendUnits(out, text);
}

void TkuvBiffStyle::Append(std::vector<uint8_t>& out) const {
  AppendBiffHeader(out, biffSTYLE, Size);
  le::AppendU16(out, XF);
  le::AppendU8(out, BuiltInStyle);
  le::AppendU8(out, OutlineLevel);
}

void TkuvBiffBoundSheet::Append(std::vector<uint8_t>& out) const {
  // The length excludes the terminator; the default "kuv" gives 6 + 2 + 3 = 11. Position is
  // appended as it stands.
  const size_t n = std::strlen(Name);
  AppendBiffHeader(out, biffBOUNDSHEET, NameOffset + 2 + n);
  le::AppendU32(out, Position);
  le::AppendU8(out, Visibility);
  le::AppendU8(out, SheetType);
  le::AppendU8(out, static_cast<uint8_t>(n));
  le::AppendU8(out, 0);
  out.insert(out.end(), Name, Name + n);
}

void TkuvBiffWindow1::Append(std::vector<uint8_t>& out) const {
  AppendBiffHeader(out, biffWINDOW1, Size);
  // Nine 16-bit fields fill the 18 bytes.
  for (Word w : {Left, Top, Width, Height, Options, ActiveSheet, FirstTab, SelectedSheets, TabRatio})
    le::AppendU16(out, w);
}

void TkuvBiffWindow2::Append(std::vector<uint8_t>& out) const {
  AppendBiffHeader(out, biffWINDOW2, Size);
  // Seven 16-bit fields and the 32-bit Reserved fill the 18 bytes.
  for (Word w : {Options, FirstRow, FirstCol, GridColour, Unused, PageBreakZoom, NormalZoom})
    le::AppendU16(out, w);
  le::AppendU32(out, Reserved);
}

void TkuvBiffCodePage::Append(std::vector<uint8_t>& out) const {
  AppendBiffHeader(out, biffCODEPAGE, Size);
  le::AppendU16(out, CodePage);
}

void TkuvBiffDsf::Append(std::vector<uint8_t>& out) const {
  AppendBiffHeader(out, biffDSF, Size);
  le::AppendU16(out, DoubleStream);
}

void TkuvBiffCountry::Append(std::vector<uint8_t>& out) const {
  // Two 16-bit codes, 4 bytes.
  AppendBiffHeader(out, biffCOUNTRY, Size);
  le::AppendU16(out, Interface);
  le::AppendU16(out, System);
}
