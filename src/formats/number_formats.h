// Spreadsheet number formats (the pattern language of BIFF FORMAT records and of sdnum) for
// money and times: the locale's money format, what a money format says about its currency,
// and the pictures the text formats show such values with (FormatFloat, DateTimeToString).
#pragma once

#include "rtl/types.h"

// The money format of the process's locale as spreadsheet programs write a currency format:
// the locale's symbol as [$symbol-language], placed before or after the amount as the locale
// places it, thousands separated, with the locale's currency decimals. Under US English
// "[$$-409]#,##0.00", under German "#,##0.00 [$€-407]" (the symbol in the ANSI code page).
String LocaleMoneyFormat();

// The currency symbol a money format shows: the symbol of [$symbol-language], a quoted or
// escaped currency sign (a dollar, euro, pound or yen sign, or the locale's symbol), or a
// bare dollar sign; empty when it shows none. Only the first section counts.
String CurrencySymbolOfFormat(const String& Format);

// The FormatFloat picture that shows an amount as the money format Format does: its symbol
// (quoted) before or after the digits, with or without a blank between, its decimals and its
// thousands separator. Empty when Format shows no currency symbol.
String MoneyPictureOf(const String& Format);

// The DateTimeToString picture that shows a date or time as the date format Format does:
// years, months, days, hours, minutes (m after h or before s), seconds and AM/PM, the text
// between them quoted (so that separators stay what they are, whatever the locale's are).
// Empty when Format shows what a picture cannot (elapsed times [h], fractions of a second,
// digits, eras).
String DatePictureOf(const String& Format);
// The same for a format that shows only a time of day; empty when it shows a date.
String TimePictureOf(const String& Format);
