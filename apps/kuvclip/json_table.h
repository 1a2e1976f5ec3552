// Typed tables in JSON, both ways: every cell's variant type and value, column titles,
// widths and alignments, and the table's properties. This is how a person writes a table with
// dates, money and truth values by hand:
//
//   {"columns": [{"title": "Item", "width": 120, "alignment": "left"}, {"title": "Price"}],
//    "rows": [["Tea", {"money": "3.20"}], ["Cake", {"money": "2.50"}]]}
//
// A cell is a JSON string (a string), an integer (32-bit), a number with a point or an
// exponent (a double), true or false, null (empty), or an object with one member naming the
// type: {"date": "2024-02-29"}, {"money": "12.50"}, {"double": 3}, {"single": 1.5},
// {"smallint": 7}, {"byte": 7}, {"error": 2015}, {"string": "..."}, {"boolean": true},
// {"integer": 1}, {"empty": null}, {"null": null}. Tables reach the package in its private
// cells format, which carries exactly these types; the writer also names the others
// (shortint, word, longword, int64, widestring) should a table hold them.
// A top-level array is taken as the rows of a table without column layout. A "properties"
// object names the table's properties; the private cells format does not carry them, so they
// are read but reach no other format.
#pragma once

#include <string>

#include "cells/cells.h"

// The table in Text (UTF-8 JSON). Titles give TkuvHeadedCells, a "columns" list
// TkuvColumnarCells, otherwise TkuvCells. Strings go into the ANSI code page; Lost is set
// when a character has no place in it. Raises EClipError (without a file name) for malformed
// JSON or a table that does not follow the layout above.
ComPtr<IkuvCells> TableFromJson(const std::string& text, bool* lost);
// The table as JSON text (UTF-8), in the layout above, rows one per line.
std::string TableToJson(IkuvCells* cells);
