#include "text_values.h"

#include <cstdio>
#include <optional>
#include <vector>

#include "cell_text.h"
#include "formats/number_formats.h"
#include "rtl/sysutils.h"

namespace {

enum TTextKind { tkNumber, tkMoney, tkDate };

// What one text reads as, and how it was written.
struct TTextValue {
  TTextKind Kind = tkNumber;
  Variant Value;
  int Decimals = -1;     // numbers: digits after the point (-1: a whole number)
  std::string Symbol;    // money: the currency sign (UTF-8)
  bool Before = false;   // money: the sign before the amount
  bool Blank = false;    // money: a blank between sign and amount
  bool Time = false;     // dates: with a time of day
  bool Seconds = false;  // dates: the time with seconds

  // Two texts of one column read alike when a single display format shows both.
  bool SameForm(const TTextValue& o) const {
    if (Kind != o.Kind) return false;
    if (Kind == tkMoney) return Symbol == o.Symbol && Before == o.Before && Blank == o.Blank && Decimals == o.Decimals;
    if (Kind == tkDate) return Time == o.Time && Seconds == o.Seconds;
    return true;
  }
};

const char* const kSigns[] = {"\xE2\x82\xAC", "$", "\xC2\xA3", "\xC2\xA5"};  // euro, dollar, pound, yen

bool Digits(const std::string& s, size_t from, size_t count) {
  if (from + count > s.size()) return false;
  for (size_t i = from; i < from + count; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

int Number(const std::string& s, size_t from, size_t count) { return std::stoi(s.substr(from, count)); }

// A plain decimal number: an optional minus, digits without a needless leading zero, and
// optionally a point with digits. Decimals is -1 for a whole number.
std::optional<double> ReadNumber(const std::string& s, int& decimals) {
  size_t p = s.size() && s[0] == '-' ? 1 : 0;
  const size_t intStart = p;
  while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
  const size_t intDigits = p - intStart;
  if (intDigits == 0 || intDigits > 15) return std::nullopt;
  // "007" is a code, not the number 7.
  if (intDigits > 1 && s[intStart] == '0') return std::nullopt;
  decimals = -1;
  if (p < s.size() && s[p] == '.') {
    const size_t fracStart = ++p;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
    decimals = static_cast<int>(p - fracStart);
    if (decimals == 0 || decimals > 15) return std::nullopt;
  }
  if (p != s.size()) return std::nullopt;
  double x = 0;
  if (!ParseDoubleText(s, x)) return std::nullopt;
  return x;
}

// The text (UTF-8) as a typed value, or nothing.
std::optional<TTextValue> ReadText(const std::string& s) {
  if (s.empty() || s.size() > 40) return std::nullopt;
  TTextValue v;
  // Dates: yyyy-mm-dd, then optionally a blank or T and hh:mm or hh:mm:ss.
  if (s.size() >= 10 && Digits(s, 0, 4) && s[4] == '-' && Digits(s, 5, 2) && s[7] == '-' && Digits(s, 8, 2)) {
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(static_cast<Word>(Number(s, 0, 4)), static_cast<Word>(Number(s, 5, 2)),
                       static_cast<Word>(Number(s, 8, 2)), date))
      return std::nullopt;
    if (s.size() > 10) {
      const bool minutes = s.size() == 16 || s.size() == 19;
      if (!minutes || (s[10] != ' ' && s[10] != 'T') || !Digits(s, 11, 2) || s[13] != ':' || !Digits(s, 14, 2))
        return std::nullopt;
      v.Seconds = s.size() == 19;
      if (v.Seconds && (s[16] != ':' || !Digits(s, 17, 2))) return std::nullopt;
      if (!TryEncodeTime(static_cast<Word>(Number(s, 11, 2)), static_cast<Word>(Number(s, 14, 2)),
                         static_cast<Word>(v.Seconds ? Number(s, 17, 2) : 0), 0, time))
        return std::nullopt;
      v.Time = true;
    }
    v.Kind = tkDate;
    v.Value = Variant::Date(date + time);
    return v;
  }
  // Money: a currency sign before or after the amount, a blank between or not.
  for (const char* sign : kSigns) {
    const std::string sym = sign;
    std::string amount;
    if (s.size() > sym.size() && s.compare(0, sym.size(), sym) == 0) {
      amount = s.substr(sym.size());
      v.Before = true;
    } else if (s.size() > sym.size() && s.compare(s.size() - sym.size(), sym.size(), sym) == 0) {
      amount = s.substr(0, s.size() - sym.size());
    } else {
      continue;
    }
    if (v.Before && !amount.empty() && amount[0] == ' ') {
      v.Blank = true;
      amount.erase(0, 1);
    } else if (!v.Before && !amount.empty() && amount.back() == ' ') {
      v.Blank = true;
      amount.pop_back();
    }
    Currency c;
    int decimals = -1;
    if (!ReadNumber(amount, decimals) || decimals > 4 || !ParseMoneyText(amount, c)) return std::nullopt;
    v.Kind = tkMoney;
    v.Value = Variant(c);
    v.Symbol = sym;
    v.Decimals = decimals < 0 ? 0 : decimals;
    return v;
  }
  int decimals = -1;
  std::optional<double> x = ReadNumber(s, decimals);
  if (!x) return std::nullopt;
  v.Kind = tkNumber;
  v.Decimals = decimals;
  if (decimals < 0 && *x >= -2147483648.0 && *x <= 2147483647.0)
    v.Value = Variant(static_cast<int32_t>(*x));
  else
    v.Value = Variant(*x);
  return v;
}

// The display formats ("Text" picture, "Biff8" spreadsheet format) that show a column of
// values read as Form showed them; empty where the default shows them so.
void DisplayFormatsFor(const TTextValue& form, bool sameDecimals, String& text, String& biff) {
  switch (form.Kind) {
    case tkDate:
      biff = !form.Time ? "yyyy-mm-dd" : form.Seconds ? "yyyy-mm-dd hh:mm:ss" : "yyyy-mm-dd hh:mm";
      text = DatePictureOf(biff);
      break;
    case tkMoney: {
      char language[16];
      std::snprintf(language, sizeof language, "-%X", static_cast<unsigned>(FormatSettings().Locale));
      const String symbol = "[$" + Utf8ToAnsi(form.Symbol, nullptr) + language + "]";
      String amount = "#,##0";
      if (form.Decimals > 0) amount += "." + String(static_cast<size_t>(form.Decimals), '0');
      const String blank = form.Blank ? " " : "";
      biff = form.Before ? symbol + blank + amount : amount + blank + symbol;
      // The texts had no thousands separators: neither has the picture.
      text = MoneyPictureOf(biff);
      if (size_t at = text.find("#,##0"); at != String::npos) text.replace(at, 5, "0");
      break;
    }
    case tkNumber:
      if (sameDecimals && form.Decimals > 0) text = biff = "0." + String(static_cast<size_t>(form.Decimals), '0');
      break;
  }
}

}  // namespace

ComPtr<IkuvCells> TypeTextColumns(const ComPtr<IkuvCells>& cells) {
  const Integer cols = cells->ColCount(), rows = cells->RowCount();
  struct TTyped {
    Integer FirstRow;  // 1 when the first row stays a title
    TTextValue Form;
    bool SameDecimals;
  };
  std::vector<std::optional<TTyped>> typed(static_cast<size_t>(cols));
  bool any = false;
  for (Integer c = 0; c < cols; ++c) {
    std::optional<TTextValue> form;
    bool ok = true, sameDecimals = true, firstIsTitle = false;
    Integer count = 0;
    for (Integer r = 0; r < rows && ok; ++r) {
      const Variant v = cells->GetValue(c, r);
      if (v.IsEmpty()) continue;
      std::optional<TTextValue> got;
      if (v.VType() == varString) got = ReadText(AnsiToUtf8(v.AsString()));
      if (!got || (form && !form->SameForm(*got))) {
        // A first row of titles stays as it is.
        if (r == 0 && !form) {
          firstIsTitle = true;
          continue;
        }
        ok = false;
        break;
      }
      if (!form) form = got;
      else if (form->Decimals != got->Decimals) sameDecimals = false;
      ++count;
    }
    if (!ok || !form || count == 0) continue;
    typed[static_cast<size_t>(c)] = TTyped{firstIsTitle ? 1 : 0, *form, sameDecimals};
    any = true;
  }
  if (!any) return cells;

  ComPtr<IkuvColumnarCells> columnar = cells.As<IkuvColumnarCells>();
  auto* out = new TkuvColumnarCells(cols, rows);
  ComPtr<IkuvCells> result(out->AsColumnar());
  for (Integer c = 0; c < cols; ++c) {
    const std::optional<TTyped>& t = typed[static_cast<size_t>(c)];
    for (Integer r = 0; r < rows; ++r) {
      Variant v = cells->GetValue(c, r);
      if (t && r >= t->FirstRow && v.VType() == varString) {
        std::optional<TTextValue> got = ReadText(AnsiToUtf8(v.AsString()));
        if (got) v = got->Value;
      }
      out->SetValue(c, r, v);
    }
    if (columnar) {
      out->SetWidth(c, columnar->GetWidth(c));
      out->SetAlignment(c, columnar->GetAlignment(c));
    }
    if (t) {
      String text, biff;
      DisplayFormatsFor(t->Form, t->SameDecimals, text, biff);
      if (!text.empty()) out->SetDisplayFormat(c, "Text", Variant(text));
      if (!biff.empty()) out->SetDisplayFormat(c, "Biff8", Variant(biff));
    }
  }
  if (columnar) out->SetFont(columnar->GetFont());
  if (ComPtr<IkuvPropCells> from = cells.As<IkuvPropCells>()) {
    Variant name = from->GetProperty("CompName");
    if (!name.IsEmpty()) out->SetProperty("CompName", name);
  }
  return result;
}
