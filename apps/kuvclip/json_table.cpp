/*
 * Converts between JSON text and the package's cell tables, in both directions. TableFromJson
 * accepts either a bare array of rows or an object with "rows" and optional "columns" and
 * "properties". It picks plain, columnar or headed cells according to what the columns carry, and
 * fills each cell from the JSON kind or from a one-member object that names a variant type.
 * TableToJson writes the same shape back: plain integers, strings and booleans stay bare, other
 * types become typed objects, and a columns member appears only when titles or non-default layout
 * exist. Every error is an EClipError with an empty source, and its message names the row, column,
 * property or member concerned.
 */
#include "json_table.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "cell_text.h"
#include "clip_error.h"
#include "json_value.h"
#include "rtl/codepage.h"

namespace {

// Beyond this many cells (columns x rows) a table is refused rather than allocated.
constexpr int64_t kMaxCells = 50'000'000;

// The where text leads the message, as in "row 3, column 2: ...", because the source is left
// empty.
[[noreturn]] void Bad(const std::string& where, const std::string& what) {
  throw EClipError("", where + ": " + what);
}

// Places are 1-based for the user: the indices col 0 and row 4 give "row 5, column 1".
std::string CellPlace(size_t col, size_t row) {
  return "row " + std::to_string(row + 1) + ", column " + std::to_string(col + 1);
}

// Any '.', 'e' or 'E' makes the text a non-integer, so "12.0" and "1e3" are rejected here even
// when their value is whole. Trailing characters ("12x"), empty text and values outside long long,
// which strtoll reports through ERANGE, also return false.
bool ParseInt64(const std::string& s, int64_t& out) {
  if (s.empty() || s.find_first_of(".eE") != std::string::npos) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (end != s.c_str() + s.size() || errno == ERANGE) return false;
  out = v;
  return true;
}

// An integer of a JSON number or numeric string within [lo, hi].
int64_t IntegerIn(const TJsonValue& v, int64_t lo, int64_t hi, const std::string& where,
                  const std::string& type) {
  // Numeric strings are accepted alongside numbers, so a value such as {"int64":
  // "9007199254740993"} can be written exactly as a string. Out of range, "300" as a byte fails
  // with "from 0 to 255".
  int64_t n = 0;
  if ((v.Kind != TJsonValue::jNumber && v.Kind != TJsonValue::jString) || !ParseInt64(v.Text, n) ||
      n < lo || n > hi)
    Bad(where, "a " + type + " must be an integer from " + std::to_string(lo) + " to " +
                   std::to_string(hi));
  return n;
}

// Builds a variant of a type that has no constructor of its own, from its type tag and raw payload
// bits.
Variant RawVariant(TVarType vt, uint64_t payload) {
  Variant v;
  Variant::FromRaw(vt, payload, v);
  return v;
}

// A non-ASCII character that the ANSI code page cannot hold sets *lost, through Utf8ToAnsi.
String TextOf(const TJsonValue& v, const std::string& where, bool* lost) {
  if (v.Kind != TJsonValue::jString) Bad(where, "expected a string, found " + std::string(v.KindName()));
  return Utf8ToAnsi(v.Text, lost);
}

Variant TypedCell(const std::string& type, const TJsonValue& v, const std::string& where,
                  bool* lost) {
  TVarType vt;
  if (!CellTypeFromName(type, vt)) Bad(where, "unknown cell type \"" + type + "\"");
  // The table travels to the controller in the private cells format, which stores wide
  // strings as 8-bit strings and has no record for the other integer sizes.
  if (vt == varOleStr || vt == varShortInt || vt == varWord || vt == varLongWord || vt == varInt64)
    Bad(where, "the cells format does not carry " + type + " values (write a string or a number)");
  switch (vt) {
    case varEmpty: return Variant();
    case varNull: return Variant::Null();
    case varString: return Variant(TextOf(v, where, lost));
    case varOleStr:
      if (v.Kind != TJsonValue::jString) Bad(where, "a widestring must be a string");
      return Variant(Utf8ToWide(v.Text));
    case varBoolean:
      if (v.Kind != TJsonValue::jBool) Bad(where, "a boolean must be true or false");
      return Variant(v.Bool);
    case varDate: {
      TDateTime d;
      if (v.Kind != TJsonValue::jString || !ParseDateText(v.Text, d))
        Bad(where, "a date must be a string like \"2024-02-29\" or \"2024-02-29T13:45:00\"");
      return Variant::Date(d);
    }
    case varCurrency: {
      Currency c;
      if ((v.Kind != TJsonValue::jString && v.Kind != TJsonValue::jNumber) ||
          !ParseMoneyText(v.Text, c))
        Bad(where, "money must be a decimal with at most 4 decimals, like \"12.50\"");
      return Variant(c);
    }
    case varDouble: case varSingle: {
      double d;
      if ((v.Kind != TJsonValue::jString && v.Kind != TJsonValue::jNumber) ||
          !ParseDoubleText(v.Text, d))
        Bad(where, "a " + type + " must be a number (or \"NaN\", \"Infinity\", \"-Infinity\")");
      if (vt == varSingle) return Variant(static_cast<float>(d));
      return Variant(d);
    }
    case varSmallint: return Variant(static_cast<int16_t>(IntegerIn(v, -32768, 32767, where, type)));
    case varInteger: return Variant(static_cast<int32_t>(IntegerIn(v, INT32_MIN, INT32_MAX, where, type)));
    case varByte: return Variant(static_cast<uint8_t>(IntegerIn(v, 0, 255, where, type)));
    case varShortInt:
      // The value is stored as its low byte: -1 becomes payload 255, which CellToJson turns back
      // into -1 by casting to int8_t.
      return RawVariant(vt, static_cast<uint8_t>(IntegerIn(v, -128, 127, where, type)));
    case varWord: return RawVariant(vt, static_cast<uint64_t>(IntegerIn(v, 0, 65535, where, type)));
    case varLongWord:
      return RawVariant(vt, static_cast<uint64_t>(IntegerIn(v, 0, UINT32_MAX, where, type)));
    case varInt64:
      // Negative values keep their two's complement bits: -1 is stored as all ones and read back
      // through int64_t.
      return RawVariant(vt, static_cast<uint64_t>(IntegerIn(v, INT64_MIN, INT64_MAX, where, type)));
    case varError:
      return Variant::Error(static_cast<int32_t>(IntegerIn(v, INT32_MIN, INT32_MAX, where, type)));
    default:
      Bad(where, "unknown cell type \"" + type + "\"");
  }
}

Variant CellFromJson(const TJsonValue& v, const std::string& where, bool* lost) {
  switch (v.Kind) {
    // JSON null becomes an empty cell. A Null cell needs {"null": null}, which matches what
    // CellToJson writes.
    case TJsonValue::jNull: return Variant();
    case TJsonValue::jBool: return Variant(v.Bool);
    case TJsonValue::jString: return Variant(Utf8ToAnsi(v.Text, lost));
    case TJsonValue::jNumber: {
      // A number containing a point or an exponent becomes a double. Any other number must fit in
      // 32 bits, so 3000000000 is refused with a hint to write it as int64.
      if (v.Text.find_first_of(".eE") != std::string::npos) {
        double d;
        if (!ParseDoubleText(v.Text, d)) Bad(where, "number out of range");
        return Variant(d);
      }
      int64_t n;
      if (!ParseInt64(v.Text, n) || n < INT32_MIN || n > INT32_MAX)
        Bad(where, "integer outside the 32-bit range (write {\"int64\": \"" + v.Text +
                       "\"} or a number with a point)");
      return Variant(static_cast<int32_t>(n));
    }
    case TJsonValue::jObject:
      // An empty object and an object with two members are both refused, so the single member's
      // name is always the type.
      if (v.Members.size() != 1)
        Bad(where, "a typed cell is an object with one member naming its type, like {\"date\": \"2024-02-29\"}");
      return TypedCell(v.Members[0].Name, v.Members[0].Value, where, lost);
    case TJsonValue::jArray:
      Bad(where, "a cell cannot be an array");
  }
  // Reached only for a kind that none of the cases names.
  return Variant();
}

TAlignment AlignmentFromJson(const TJsonValue& v, const std::string& where) {
  if (v.Kind == TJsonValue::jString) {
    if (v.Text == "left") return taLeftJustify;
    if (v.Text == "right") return taRightJustify;
    // "centre" is accepted on input, but AlignmentName always writes "center".
    if (v.Text == "center" || v.Text == "centre") return taCenter;
  }
  Bad(where, "alignment must be \"left\", \"right\" or \"center\"");
}

const char* AlignmentName(TAlignment a) {
  switch (a) {
    case taRightJustify: return "right";
    case taCenter: return "center";
    // Any alignment other than right or center, including unknown values, is written as "left".
    default: return "left";
  }
}

std::string CellToJson(const Variant& v) {
  auto typed = [](const char* type, const std::string& json) {
    return std::string("{\"") + type + "\": " + json + "}";
  };
  switch (v.VType()) {
    // An empty cell is written as bare null, and a Null cell as {"null": null}, so reading the
    // text back gives the same two types.
    case varEmpty: return "null";
    case varNull: return typed("null", "null");
    case varString: return JsonQuote(AnsiToUtf8(v.AsString()));
    case varOleStr: return typed("widestring", JsonQuote(WideToUtf8(v.AsOleStr())));
    case varInteger: return std::to_string(v.AsInteger());
    case varBoolean: return v.AsBoolean() ? "true" : "false";
    case varDouble: {
      std::string t = DoubleText(v.AsDouble());
      // A finite double stays a bare number. "NaN", "Infinity" and "-Infinity", recognised by
      // their first or last letter, cannot be JSON numbers, so they go quoted inside {"double":
      // ...}.
      return t[0] == 'N' || t.back() == 'y' ? typed("double", JsonQuote(t)) : t;
    }
    case varSingle: {
      std::string t = DoubleText(v.AsSingle());
      // A single is always typed so that it reads back as single. Only its non-finite texts are
      // quoted.
      return typed("single", t[0] == 'N' || t.back() == 'y' ? JsonQuote(t) : t);
    }
    case varCurrency: return typed("money", JsonQuote(MoneyText(v.AsCurrency())));
    case varDate: return typed("date", JsonQuote(DateText(v.AsDate())));
    case varSmallint: return typed("smallint", std::to_string(v.AsSmallint()));
    case varByte: return typed("byte", std::to_string(v.AsByte()));
    case varError: return typed("error", std::to_string(v.AsError()));
    case varShortInt:
      return typed("shortint", std::to_string(static_cast<int8_t>(v.RawPayload() & 0xFF)));
    case varWord: return typed("word", std::to_string(v.RawPayload() & 0xFFFF));
    case varLongWord: return typed("longword", std::to_string(v.RawPayload() & 0xFFFFFFFFu));
    case varInt64:
      return typed("int64", JsonQuote(std::to_string(static_cast<int64_t>(v.RawPayload()))));
    default:
      // The caller in TableToJson adds the cell's place in front of this message.
      throw EClipError("", "a cell of variant type " + CellTypeName(v.VType()) +
                               " has no JSON form");
  }
}

}  // namespace

ComPtr<IkuvCells> TableFromJson(const std::string& text, bool* lost) {
  TJsonValue doc;
  try {
    doc = ParseJson(text);
  } catch (const TJsonError& e) {
    throw EClipError("", "not valid JSON: " + e.Message);
  }
  const TJsonValue* rows = nullptr;
  const TJsonValue* columns = nullptr;
  const TJsonValue* properties = nullptr;
  // A bare array is the rows, with neither columns nor properties.
  if (doc.Kind == TJsonValue::jArray) {
    rows = &doc;
  } else if (doc.Kind == TJsonValue::jObject) {
    for (const auto& [name, value] : doc.Members) {
      // When a member name appears twice, the later value wins because the pointer is overwritten.
      if (name == "rows") rows = &value;
      else if (name == "columns") columns = &value;
      else if (name == "properties") properties = &value;
      else Bad("table", "unknown member \"" + name + "\" (expected rows, columns, properties)");
    }
    if (!rows) Bad("table", "no \"rows\" member");
  } else {
    Bad("table", "expected an object with \"rows\" or an array of rows");
  }
  if (rows->Kind != TJsonValue::jArray) Bad("rows", "expected an array of rows");
  if (columns && columns->Kind != TJsonValue::jArray) Bad("columns", "expected an array of columns");
  if (properties && properties->Kind != TJsonValue::jObject)
    Bad("properties", "expected an object of names and values");

  // Without columns, the width is that of the widest row. Shorter rows leave their remaining cells
  // as the cells object was created.
  size_t colCount = columns ? columns->Items.size() : 0;
  for (size_t r = 0; r < rows->Items.size(); ++r) {
    const TJsonValue& row = rows->Items[r];
    if (row.Kind != TJsonValue::jArray)
      Bad("row " + std::to_string(r + 1), "expected an array of cells");
    // With columns, a row may be shorter than the column count but never longer.
    if (columns && row.Items.size() > colCount)
      Bad("row " + std::to_string(r + 1), "has " + std::to_string(row.Items.size()) +
                                              " cells but the table has " +
                                              std::to_string(colCount) + " columns");
    if (!columns && row.Items.size() > colCount) colCount = row.Items.size();
  }
  const size_t rowCount = rows->Items.size();
  // The product is compared by division so it cannot overflow. With 10,000 rows the limit is
  // 50,000,000 / 10,000 = 5,000 columns, so 6,000 columns are refused. With no rows the product
  // check is skipped.
  if (colCount > static_cast<size_t>(INT32_MAX) || rowCount > static_cast<size_t>(INT32_MAX) ||
      (rowCount && colCount > static_cast<size_t>(kMaxCells) / rowCount))
    Bad("table", "too large (" + std::to_string(colCount) + " columns x " +
                     std::to_string(rowCount) + " rows)");

  // A single titled column makes the whole table headed. The other columns then keep whatever
  // titles the headed cells start with.
  bool headed = false;
  if (columns)
    for (const TJsonValue& c : columns->Items) {
      if (c.Kind != TJsonValue::jObject) Bad("columns", "each column is an object");
      if (c.Find("title")) headed = true;
    }
  const Integer cols = static_cast<Integer>(colCount), rowsN = static_cast<Integer>(rowCount);
  TkuvCells* cells = nullptr;
  TkuvColumnarCells* columnar = nullptr;
  TkuvHeadedCells* headedCells = nullptr;
  // headedCells is non-null only when a column has a title, and columnar only when columns exist.
  // The member loop below uses each of them only under those same conditions.
  if (headed) cells = columnar = headedCells = new TkuvHeadedCells(cols, rowsN);
  else if (columns) cells = columnar = new TkuvColumnarCells(cols, rowsN);
  else cells = new TkuvCells(cols, rowsN);
  // The object is wrapped before it is filled, so the ComPtr holds it while the columns, cells and
  // properties below may throw.
  ComPtr<IkuvCells> result(cells->AsCells());

  if (columns)
    for (size_t c = 0; c < colCount; ++c) {
      const std::string where = "column " + std::to_string(c + 1);
      for (const auto& [name, value] : columns->Items[c].Members) {
        if (name == "title") {
          headedCells->SetTitle(static_cast<Integer>(c), TextOf(value, where, lost));
        } else if (name == "width") {
          columnar->SetWidth(static_cast<Integer>(c),
                             static_cast<Integer>(IntegerIn(value, 0, INT32_MAX, where, "width")));
        } else if (name == "alignment") {
          columnar->SetAlignment(static_cast<Integer>(c), AlignmentFromJson(value, where));
        } else {
          Bad(where, "unknown member \"" + name + "\" (expected title, width, alignment)");
        }
      }
    }
  for (size_t r = 0; r < rowCount; ++r) {
    const TJsonValue& row = rows->Items[r];
    // Only the cells a row actually has are set, so a short row leaves its trailing cells
    // untouched.
    for (size_t c = 0; c < row.Items.size(); ++c)
      cells->SetValue(static_cast<Integer>(c), static_cast<Integer>(r),
                      CellFromJson(row.Items[c], CellPlace(c, r), lost));
  }
  if (properties)
    for (const auto& [name, value] : properties->Members)
      cells->SetProperty(Utf8ToAnsi(name, lost), CellFromJson(value, "property \"" + name + "\"", lost));
  return result;
}

std::string TableToJson(IkuvCells* cells) {
  std::string out = "{\n";
  // A query that fails leaves its pointer null. A headed table is taken to be columnar as well,
  // since its widths and alignments are read through columnar.
  ComPtr<IkuvColumnarCells> columnar = ComPtr<IkuvCells>(cells).As<IkuvColumnarCells>();
  ComPtr<IkuvHeadedCells> headed = ComPtr<IkuvCells>(cells).As<IkuvHeadedCells>();
  const Integer cols = cells->ColCount(), rows = cells->RowCount();
  // Columns are written when they say something: titles, widths or alignments of their own
  // (a workbook's table is columnar for its display formats alone, which JSON does not keep).
  bool layout = static_cast<bool>(headed);
  for (Integer c = 0; columnar && !layout && c < cols; ++c)
    layout = columnar->GetWidth(c) != 32 || columnar->GetAlignment(c) != taLeftJustify;
  if (columnar && layout) {
    out += "  \"columns\": [";
    for (Integer c = 0; c < cols; ++c) {
      out += c ? ",\n    {" : "\n    {";
      if (headed) out += "\"title\": " + JsonQuote(AnsiToUtf8(headed->GetTitle(c))) + ", ";
      out += "\"width\": " + std::to_string(columnar->GetWidth(c)) + ", \"alignment\": \"" +
             AlignmentName(columnar->GetAlignment(c)) + "\"}";
    }
    // An empty list closes on the same line: zero columns give "[]" and zero rows give "rows": [].
    out += cols ? "\n  ],\n" : "],\n";
  }
  out += "  \"rows\": [";
  for (Integer r = 0; r < rows; ++r) {
    out += r ? ",\n    [" : "\n    [";
    for (Integer c = 0; c < cols; ++c) {
      if (c) out += ", ";
      try {
        out += CellToJson(cells->GetValue(c, r));
      } catch (const EClipError& e) {
        throw EClipError("", CellPlace(static_cast<size_t>(c), static_cast<size_t>(r)) + ": " + e.what());
      }
    }
    out += "]";
  }
  out += rows ? "\n  ]" : "]";
  // Properties are written only when the cells answer the property interface, are the package's
  // own TkuvCells, and have at least one name.
  if (ComPtr<IkuvPropCells> props = ComPtr<IkuvCells>(cells).As<IkuvPropCells>()) {
    if (TkuvCells* own = dynamic_cast<TkuvCells*>(cells)) {
      const TkuvNameList& names = own->PropertyNames();
      if (names.Count()) {
        out += ",\n  \"properties\": {";
        for (int i = 0; i < names.Count(); ++i) {
          out += i ? ", " : "";
          out += JsonQuote(AnsiToUtf8(names[i])) + ": " + CellToJson(own->GetProperty(names[i]));
        }
        out += "}";
      }
    }
  }
  out += "\n}\n";
  return out;
}
