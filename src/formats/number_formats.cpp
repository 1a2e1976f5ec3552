#include "formats/number_formats.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "rtl/codepage.h"
#include "rtl/sysutils.h"

namespace {

// The currency signs a format may show as text: the dollar, the locale's symbol, and the
// euro, pound and yen signs as the ANSI code page writes them (where it has them).
std::vector<String> CurrencySigns() {
  std::vector<String> signs{"$"};
  const String& local = FormatSettings().CurrencyString;
  if (!local.empty() && local != "$") signs.push_back(local);
  for (const char16_t* sign : {u"\u20AC", u"\u00A3", u"\u00A5"}) {
    bool usedDefault = false;
    String ansi = WideToAnsiEx(WideString(sign), CP_ACP, WC_NO_BEST_FIT_CHARS, '?', &usedDefault);
    if (!usedDefault && !ansi.empty()) signs.push_back(ansi);
  }
  return signs;
}

// The currency sign that Text starts with, or empty.
String SignAt(const String& text, size_t at, const std::vector<String>& signs) {
  for (const String& s : signs)
    if (text.compare(at, s.size(), s) == 0) return s;
  return String();
}

// One piece of a format's first section, as the format shows it.
struct TPiece {
  enum TKind { Digit, Point, Thousands, Symbol, Blank, Letter, Other } Kind;
  char Ch = 0;
  String Text;  // the symbol of a Symbol piece
};

// The first section of a number format as pieces: quoted and escaped text, [$symbol-language]
// and currency signs become Symbol pieces (other text Other, blanks Blank), widths (_x) a
// Blank, fills (*x), colours and conditions nothing; date letters are Letters.
std::vector<TPiece> FirstSection(const String& format, bool* elapsed = nullptr) {
  const std::vector<String> signs = CurrencySigns();
  std::vector<TPiece> pieces;
  const size_t n = format.size();
  auto literal = [&](const String& text) {
    for (size_t k = 0; k < text.size();) {
      String sign = SignAt(text, k, signs);
      if (!sign.empty()) {
        pieces.push_back({TPiece::Symbol, 0, sign});
        k += sign.size();
      } else {
        pieces.push_back({text[k] == ' ' ? TPiece::Blank : TPiece::Other, text[k], {}});
        ++k;
      }
    }
  };
  for (size_t i = 0; i < n;) {
    const char ch = format[i];
    if (ch == ';') break;
    if (ch == '"') {
      size_t close = format.find('"', i + 1);
      if (close == String::npos) close = n;
      literal(format.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (ch == '\\') {
      // An escaped character; a currency sign of several bytes is taken whole.
      String sign = SignAt(format, i + 1, signs);
      if (!sign.empty()) {
        pieces.push_back({TPiece::Symbol, 0, sign});
        i += 1 + sign.size();
      } else {
        if (i + 1 < n) literal(format.substr(i + 1, 1));
        i += 2;
      }
    } else if (ch == '_') {
      pieces.push_back({TPiece::Blank, ' ', {}});
      i += 2;
    } else if (ch == '*') {
      i += 2;
    } else if (ch == '[') {
      size_t close = format.find(']', i + 1);
      if (close == String::npos) close = n;
      const String inner = format.substr(i + 1, close - i - 1);
      if (!inner.empty() && inner[0] == '$') {
        const size_t dash = inner.find('-');
        const String symbol = inner.substr(1, dash == String::npos ? String::npos : dash - 1);
        if (!symbol.empty()) pieces.push_back({TPiece::Symbol, 0, symbol});
      } else if (!inner.empty() && std::strchr("hHmMsS", inner[0]) && elapsed) {
        *elapsed = true;
      }
      i = close + 1;
    } else if (ch == '0' || ch == '#' || ch == '?') {
      pieces.push_back({TPiece::Digit, ch, {}});
      ++i;
    } else if (ch == '.') {
      pieces.push_back({TPiece::Point, ch, {}});
      ++i;
    } else if (ch == ',') {
      pieces.push_back({TPiece::Thousands, ch, {}});
      ++i;
    } else if (std::isalpha(static_cast<unsigned char>(ch))) {
      // AM/PM and A/P are taken as one letter group.
      if (format.compare(i, 5, "AM/PM") == 0 || format.compare(i, 5, "am/pm") == 0) {
        pieces.push_back({TPiece::Letter, 'P', {}});
        i += 5;
      } else {
        pieces.push_back({TPiece::Letter, ch, {}});
        ++i;
      }
    } else {
      String sign = SignAt(format, i, signs);
      if (!sign.empty()) {
        pieces.push_back({TPiece::Symbol, 0, sign});
        i += sign.size();
      } else {
        pieces.push_back({ch == ' ' ? TPiece::Blank : TPiece::Other, ch, {}});
        ++i;
      }
    }
  }
  return pieces;
}

}  // namespace

String LocaleMoneyFormat() {
  const TFormatSettings& fs = FormatSettings();
  char language[16];
  std::snprintf(language, sizeof language, "-%X", static_cast<unsigned>(fs.Locale));
  const String symbol = "[$" + fs.CurrencyString + language + "]";
  String amount = "#,##0";
  if (fs.CurrencyDecimals > 0) amount.append(1, '.').append(static_cast<size_t>(fs.CurrencyDecimals), '0');
  switch (fs.CurrencyFormat) {
    case 1: return amount + symbol;
    case 2: return symbol + " " + amount;
    case 3: return amount + " " + symbol;
    default: return symbol + amount;
  }
}

String CurrencySymbolOfFormat(const String& Format) {
  for (const TPiece& p : FirstSection(Format))
    if (p.Kind == TPiece::Symbol) return p.Text;
  return String();
}

String MoneyPictureOf(const String& Format) {
  const std::vector<TPiece> pieces = FirstSection(Format);
  int symbolAt = -1, firstDigit = -1, lastDigit = -1;
  bool thousands = false, afterPoint = false;
  int decimals = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const TPiece& p = pieces[i];
    if (p.Kind == TPiece::Symbol && symbolAt < 0) symbolAt = static_cast<int>(i);
    if (p.Kind == TPiece::Digit) {
      if (firstDigit < 0) firstDigit = static_cast<int>(i);
      lastDigit = static_cast<int>(i);
      if (afterPoint) ++decimals;
    }
    if (p.Kind == TPiece::Point && firstDigit >= 0) afterPoint = true;
    if (p.Kind == TPiece::Thousands && firstDigit >= 0 && !afterPoint) thousands = true;
  }
  if (symbolAt < 0 || firstDigit < 0) return String();
  const String& symbol = pieces[static_cast<size_t>(symbolAt)].Text;
  if (symbol.find('"') != String::npos) return String();
  const bool before = symbolAt < firstDigit;
  bool blank = false;
  const int from = before ? symbolAt + 1 : lastDigit + 1, to = before ? firstDigit : symbolAt;
  for (int i = from; i < to; ++i)
    if (pieces[static_cast<size_t>(i)].Kind == TPiece::Blank) blank = true;
  String amount = thousands ? "#,##0" : "0";
  if (decimals > 0) amount.append(1, '.').append(static_cast<size_t>(decimals), '0');
  const String quoted = "\"" + symbol + "\"";
  return before ? quoted + (blank ? " " : "") + amount : amount + (blank ? " " : "") + quoted;
}

String DatePictureOf(const String& Format) {
  // The format's first section as runs of one letter and literal texts.
  struct TRun {
    char Letter;  // lower case; 0 for a literal
    int Count;
    String Text;  // a literal's characters
  };
  std::vector<TRun> runs;
  auto literal = [&runs](const String& text) {
    if (text.empty()) return;
    if (!runs.empty() && runs.back().Letter == 0)
      runs.back().Text += text;
    else
      runs.push_back({0, 0, text});
  };
  const size_t n = Format.size();
  for (size_t i = 0; i < n;) {
    const char ch = Format[i];
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (ch == ';') break;
    if (ch == '"') {
      size_t close = Format.find('"', i + 1);
      if (close == String::npos) close = n;
      literal(Format.substr(i + 1, close - i - 1));
      i = close + 1;
    } else if (ch == '\\') {
      if (i + 1 < n) literal(Format.substr(i + 1, 1));
      i += 2;
    } else if (ch == '[') {
      size_t close = Format.find(']', i + 1);
      if (close == String::npos) close = n;
      const String inner = Format.substr(i + 1, close - i - 1);
      // [$-409] names a locale; a symbol, an elapsed time or a condition has no picture.
      if (inner.empty() || inner[0] != '$' || inner.find('-') != 1) {
        if (!inner.empty() && std::strchr("hHmMsS", inner[0])) return String();
        if (!inner.empty() && inner[0] == '$') return String();
      }
      i = close + 1;
    } else if (Format.compare(i, 5, "AM/PM") == 0 || Format.compare(i, 5, "am/pm") == 0) {
      runs.push_back({'p', 1, {}});
      i += 5;
    } else if (lower == 'y' || lower == 'd' || lower == 'm' || lower == 'h' || lower == 's') {
      size_t j = i;
      while (j < n && std::tolower(static_cast<unsigned char>(Format[j])) == lower) ++j;
      runs.push_back({lower, static_cast<int>(j - i), {}});
      i = j;
    } else if (ch == '_' || ch == '*') {
      i += 2;
    } else if (ch == '@' || ch == '0' || ch == '#' || ch == '?' || std::isalpha(static_cast<unsigned char>(ch))) {
      // Digits (fractions of a second), text sections, eras: nothing a picture shows alike.
      return String();
    } else {
      literal(String(1, ch));
      ++i;
    }
  }
  String picture;
  bool any = false;
  for (size_t k = 0; k < runs.size(); ++k) {
    const TRun& r = runs[k];
    auto neighbour = [&](int step) -> char {
      for (long j = static_cast<long>(k) + step; j >= 0 && j < static_cast<long>(runs.size()); j += step)
        if (runs[static_cast<size_t>(j)].Letter) return runs[static_cast<size_t>(j)].Letter;
      return 0;
    };
    switch (r.Letter) {
      case 0:
        // Literal text quoted, so that '/' and ':' stay themselves rather than the locale's.
        picture += r.Text.find('"') == String::npos ? "\"" + r.Text + "\"" : "'" + r.Text + "'";
        continue;
      case 'y': picture += r.Count > 2 ? "yyyy" : "yy"; break;
      case 'd': picture += String(static_cast<size_t>(std::min(r.Count, 4)), 'd'); break;
      case 'h': picture += r.Count > 1 ? "hh" : "h"; break;
      case 's': picture += r.Count > 1 ? "ss" : "s"; break;
      case 'p': picture += "ampm"; break;
      case 'm':
        // Minutes right after hours or right before seconds; months otherwise.
        if (neighbour(-1) == 'h' || neighbour(1) == 's')
          picture += r.Count > 1 ? "nn" : "n";
        else
          picture += String(static_cast<size_t>(std::min(r.Count, 4)), 'm');
        break;
      default: break;
    }
    any = true;
  }
  return any ? picture : String();
}

String TimePictureOf(const String& Format) {
  // A time of day shows hours, minutes or seconds and no day, month or year.
  bool time = false;
  const String picture = DatePictureOf(Format);
  for (size_t i = 0; i < picture.size(); ++i) {
    const char ch = picture[i];
    if (ch == '"' || ch == '\'') {
      const size_t close = picture.find(ch, i + 1);
      i = close == String::npos ? picture.size() : close;
    } else if (picture.compare(i, 4, "ampm") == 0) {
      i += 3;
    } else if (ch == 'd' || ch == 'y' || ch == 'm') {
      return String();
    } else if (ch == 'h' || ch == 'n' || ch == 's') {
      time = true;
    }
  }
  return time ? picture : String();
}
