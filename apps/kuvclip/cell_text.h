// Cell values as a person reads and writes them in kuvclip's files and printouts: dates in
// ISO form, money with its exact decimals, doubles that read back to the same bits, and the
// conversions between UTF-8 files and the ANSI code page of the package's 8-bit strings.
#pragma once

#include <string>

#include "rtl/variant.h"

// The short name of a variant type ("date", "money", "integer" ...); "type 0xNNNN" otherwise.
std::string CellTypeName(TVarType vt);
// The variant type for a name of CellTypeName; false for unknown names.
bool CellTypeFromName(const std::string& name, TVarType& vt);

// "2024-02-29", or "2024-02-29T13:45:00" when the value has a time of day, with ".250" when
// it has milliseconds.
std::string DateText(TDateTime value);
// Reads the forms DateText writes (the time part optional, seconds optional).
bool ParseDateText(const std::string& text, TDateTime& value);

// "12.50", "-0.0001": at least two decimals, at most the four money keeps.
std::string MoneyText(Currency value);
// A decimal number with at most four decimals, within money's range.
bool ParseMoneyText(const std::string& text, Currency& value);

// The shortest decimal text that reads back to the same double, always with a '.' or an
// exponent so that it never reads back as an integer; "NaN", "Infinity", "-Infinity".
std::string DoubleText(double value);
bool ParseDoubleText(const std::string& text, double& value);

// 8-bit text in the ANSI code page as UTF-8, and back; Lost is set when a character has no
// place in the code page.
std::string AnsiToUtf8(const String& s);
String Utf8ToAnsi(const std::string& s, bool* lost);

// The value as the show command prints it (strings as they are, in UTF-8).
std::string CellDisplayText(const Variant& v);
