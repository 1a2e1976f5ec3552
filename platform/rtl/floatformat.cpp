// Floating-point and money formatting with the runtime's rules: FloatToStrF's five formats,
// FormatFloat's pictures, and money through the locale's currency patterns.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "rtl/float_decimal.h"
#include "rtl/sysutils.h"

namespace {

constexpr int kMaxDigits = 18;  // the digits an extended carries

// Rounds rec's digits at position n (count of digits kept), half away from zero.
void RoundDigits(TFloatRec& rec, long n) {
  if (n < 0) {
    rec.Digits.clear();
  } else if (static_cast<size_t>(n) < rec.Digits.size()) {
    bool up = rec.Digits[static_cast<size_t>(n)] >= '5';
    rec.Digits.resize(static_cast<size_t>(n));
    if (up) {
      long i = n - 1;
      while (i >= 0 && rec.Digits[static_cast<size_t>(i)] == '9') rec.Digits[static_cast<size_t>(i--)] = '0';
      if (i >= 0) {
        ++rec.Digits[static_cast<size_t>(i)];
      } else {
        rec.Digits.insert(rec.Digits.begin(), '1');
        ++rec.Exponent;
      }
    }
  }
  while (!rec.Digits.empty() && rec.Digits.back() == '0') rec.Digits.pop_back();
  if (rec.Digits.empty()) rec.Exponent = 0;
}

// The digits of Magnitude when its shortest round-trip form keeps them all. Where that form
// has at most 15 digits and no more than Precision (at most 15) and the decimals allow, it is
// what rounding the 18-digit expansion gives: a normal double differs from its shortest form
// by at most 1.2e-16 of its value, while the midpoints of rounding at 15 digits lie at least
// 5e-16 of it away. False (Rec untouched) otherwise, for the exact path to decide.
bool ShortestDigits(double magnitude, int precision, int decimals, char* digits, size_t& n,
                    int& exponent) {
  if (precision > 15 || magnitude < std::numeric_limits<double>::min()) return false;
  char buf[40];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
  if (ec != std::errc()) return false;
  n = 0;
  const char* p = buf;
  for (; p < end && *p != 'e'; ++p)
    if (*p != '.') digits[n++] = *p;
  if (p == end) return false;
  exponent = 0;
  std::from_chars(p + (p[1] == '+' ? 2 : 1), end, exponent);
  ++exponent;
  while (n > 0 && digits[n - 1] == '0') --n;
  return n > 0 && n <= static_cast<size_t>(precision) &&
         static_cast<long>(n) <= static_cast<long>(exponent) + decimals;
}

bool ShortestDigits(double magnitude, int precision, int decimals, TFloatRec& rec) {
  char digits[24];
  size_t n = 0;
  int exponent = 0;
  if (!ShortestDigits(magnitude, precision, decimals, digits, n, exponent)) return false;
  rec.Digits.assign(digits, n);
  rec.Exponent = exponent;
  return true;
}

// M for a magnitude below 10^12 that is an integer M divided by 1000, exactly as that division
// rounds; false for any other. This covers every count of decimals up to three: M / 10^d and
// M * 10^(3-d) / 1000 are the same number, so both divisions round to the same double.
bool ThousandthsValue(double magnitude, int64_t& m) {
  if (!(magnitude < 1e12)) return false;
  const double scaled = magnitude * 1000;
  m = static_cast<int64_t>(scaled + 0.5);  // scaled is below 2^50, where adding a half is exact
  // The product is within 2^-52 of its size from M, so a larger gap is no match.
  return m != 0 && std::fabs(static_cast<double>(m) - scaled) <= scaled * 0x1p-51 &&
         static_cast<double>(m) / 1000 == magnitude;
}

// The decimals of each count of thousandths, trailing zeros dropped: 250 is "25".
struct TThousandths {
  char digits[3];
  uint8_t length;
};
constexpr auto kThousandths = [] {
  std::array<TThousandths, 1000> table{};
  for (int i = 0; i < 1000; ++i) {
    auto& t = table[static_cast<size_t>(i)];
    t.digits[0] = static_cast<char>('0' + i / 100);
    t.digits[1] = static_cast<char>('0' + i / 10 % 10);
    t.digits[2] = static_cast<char>('0' + i % 10);
    t.length = static_cast<uint8_t>(i == 0 ? 0 : i % 100 == 0 ? 1 : i % 10 == 0 ? 2 : 3);
  }
  return table;
}();

// ShortestDigits for the commonest values, without the general conversion: a magnitude that
// is an integer M of at most 15 digits divided by 10, 100 or 1000 (or M itself), exactly as
// that division rounds. M's digits are then its shortest form: two texts of at most 15
// significant digits never read as the same double. False for the general path to decide.
// M and its count of decimals (0 to 3) for such a magnitude; false for any other.
bool FewDecimalsValue(double magnitude, int64_t& m, int& decimals) {
  if (magnitude < 1e12) {
    if (!ThousandthsValue(magnitude, m)) return false;
    decimals = 3;
    while (decimals > 0 && m % 10 == 0) {
      m /= 10;
      --decimals;
    }
    return true;
  }
  if (!(magnitude < 1e15)) return false;
  static constexpr double kScales[] = {1, 10, 100, 1000};
  for (decimals = 0; decimals < 4; ++decimals) {
    const double scaled = magnitude * kScales[decimals];
    if (!(scaled < 1e15)) return false;
    m = static_cast<int64_t>(scaled + 0.5);  // the nearest integer, as above
    // Most misses are far from an integer and skip the division; one missed here is left to
    // the general path, which gives the same digits.
    if (std::fabs(static_cast<double>(m) - scaled) > 1e-6 ||
        static_cast<double>(m) / kScales[decimals] != magnitude)
      continue;
    return true;
  }
  return false;
}

bool FewDecimalsDigits(double magnitude, int precision, char* digits, size_t& n, int& exponent) {
  int64_t m = 0;
  int decimals = 0;
  if (precision > 15 || !FewDecimalsValue(magnitude, m, decimals)) return false;
  const auto end = std::to_chars(digits, digits + 16, m).ptr;
  n = static_cast<size_t>(end - digits);
  exponent = static_cast<int>(n) - decimals;
  while (n > 0 && digits[n - 1] == '0') --n;
  return n <= static_cast<size_t>(precision);
}

constexpr size_t kFixedGeneralRoom = 48;

// FloatToStrF's ffGeneral in fixed notation for a value whose shortest digits are its digits
// (see ShortestDigits), written in one piece at buf (kFixedGeneralRoom characters), its length
// in k; false for the general path to decide.
bool FixedGeneral(double value, int precision, char* buf, size_t& k) {
  if (!std::isfinite(value) || value == 0) return false;
  int64_t m = 0;
  if (precision == 15 && ThousandthsValue(std::fabs(value), m)) {
    // M < 10^15 has at most 15 digits and at least 0.001 is written, so the text is fixed:
    // the whole part, then the decimals without their trailing zeros.
    const TThousandths& fraction = kThousandths[static_cast<size_t>(m % 1000)];
    char* p = buf;
    if (value < 0) *p++ = '-';
    p = WriteDecimal(p, static_cast<uint64_t>(m / 1000));
    if (fraction.length > 0) {
      *p++ = FormatSettings().DecimalSeparator;
      std::memcpy(p, fraction.digits, 3);
      p += fraction.length;
    }
    k = static_cast<size_t>(p - buf);
    return true;
  }
  char digits[24];
  size_t n = 0;
  int e = 0;
  if (!FewDecimalsDigits(std::fabs(value), precision, digits, n, e) &&
      !ShortestDigits(std::fabs(value), precision, 9999, digits, n, e))
    return false;
  if (e > precision || e < -3) return false;
  k = 0;
  if (value < 0) buf[k++] = '-';
  const char separator = FormatSettings().DecimalSeparator;
  if (e <= 0) {
    buf[k++] = '0';
    buf[k++] = separator;
    for (int i = e; i < 0; ++i) buf[k++] = '0';
    std::memcpy(buf + k, digits, n);
    k += n;
  } else {
    const size_t whole = static_cast<size_t>(e);
    std::memcpy(buf + k, digits, std::min(n, whole));
    k += std::min(n, whole);
    for (size_t i = n; i < whole; ++i) buf[k++] = '0';
    if (n > whole) {
      buf[k++] = separator;
      std::memcpy(buf + k, digits + whole, n - whole);
      k += n - whole;
    }
  }
  return true;
}

}  // namespace

TFloatRec FloatToDecimal(double value, int precision, int decimals) {
  TFloatRec rec;
  if (std::isnan(value)) {
    rec.kind = TFloatRec::NaN;
    return rec;
  }
  if (std::isinf(value)) {
    rec.kind = value > 0 ? TFloatRec::PosInf : TFloatRec::NegInf;
    rec.Negative = value < 0;
    return rec;
  }
  rec.Negative = std::signbit(value);
  if (value == 0) return rec;
  precision = std::clamp(precision, 1, kMaxDigits);
  decimals = std::min(decimals, 9999);
  if (ShortestDigits(std::fabs(value), precision, decimals, rec)) return rec;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*e", kMaxDigits - 1, std::fabs(value));
  rec.Digits += buf[0];
  char* p = buf + 2;
  while (*p >= '0' && *p <= '9') rec.Digits += *p++;
  rec.Exponent = std::atoi(p + 1) + 1;
  RoundDigits(rec, std::min<long>(precision, static_cast<long>(rec.Exponent) + decimals));
  return rec;
}

TFloatRec CurrToDecimal(Currency value, int decimals) {
  TFloatRec rec;
  rec.Negative = value.Scaled < 0;
  uint64_t magnitude = rec.Negative ? 0 - static_cast<uint64_t>(value.Scaled)
                                    : static_cast<uint64_t>(value.Scaled);
  if (magnitude == 0) {
    rec.Negative = false;
    return rec;
  }
  rec.Digits = std::to_string(magnitude);
  rec.Exponent = static_cast<int>(rec.Digits.size()) - 4;
  decimals = std::min(decimals, 4);
  RoundDigits(rec, static_cast<long>(rec.Exponent) + decimals);
  return rec;
}

namespace {

const TFormatSettings& FS() { return FormatSettings(); }

String SpecialText(const TFloatRec& rec) {
  switch (rec.kind) {
    case TFloatRec::NaN: return "NAN";
    case TFloatRec::PosInf: return "INF";
    default: return "-INF";
  }
}

// The digit at position pos of rec (0 = the first significant digit), '0' outside.
char DigitAt(const TFloatRec& rec, long pos) {
  return pos >= 0 && static_cast<size_t>(pos) < rec.Digits.size()
             ? rec.Digits[static_cast<size_t>(pos)]
             : '0';
}

// The integer digits of rec ("" when it is below one).
String IntegerDigits(const TFloatRec& rec) {
  if (rec.Exponent <= 0) return String();
  const size_t n = static_cast<size_t>(rec.Exponent);
  String s = rec.Digits.substr(0, n);
  s.append(n - s.size(), '0');
  return s;
}

String GroupThousands(const String& digits) {
  String out;
  size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    out += digits[i];
    size_t left = n - i - 1;
    if (left > 0 && left % 3 == 0) out += FS().ThousandSeparator;
  }
  return out;
}

String ExponentText(int exponent, bool alwaysSign, int minDigits) {
  String out;
  if (exponent < 0)
    out += '-';
  else if (alwaysSign)
    out += '+';
  String digits = std::to_string(std::abs(exponent));
  if (static_cast<int>(digits.size()) < minDigits)
    digits.insert(0, static_cast<size_t>(minDigits) - digits.size(), '0');
  return out + digits;
}

// ffGeneral: fixed notation while the integer digits fit in precision and the value is at
// least 0.0001 (exponent -3), else d.dddE[-]x with trailing zeros removed.
String FormatGeneral(const TFloatRec& rec, int precision, int expDigits) {
  if (rec.Digits.empty()) return "0";
  String out = rec.Negative ? "-" : "";
  if (rec.Exponent > precision || rec.Exponent < -3) {
    out += rec.Digits[0];
    if (rec.Digits.size() > 1) {
      out += FS().DecimalSeparator;
      out += rec.Digits.substr(1);
    }
    return out + "E" + ExponentText(rec.Exponent - 1, false, expDigits);
  }
  if (rec.Exponent <= 0) {
    out += '0';
    out += FS().DecimalSeparator;
    out.append(static_cast<size_t>(-rec.Exponent), '0');
    return out + rec.Digits;
  }
  out += IntegerDigits(rec);
  if (rec.Digits.size() > static_cast<size_t>(rec.Exponent)) {
    out += FS().DecimalSeparator;
    out += rec.Digits.substr(static_cast<size_t>(rec.Exponent));
  }
  return out;
}

String FormatExponent(const TFloatRec& rec, int precision, int expDigits) {
  String out = rec.Negative && !rec.Digits.empty() ? "-" : "";
  out += DigitAt(rec, 0);
  if (precision > 1) {
    out += FS().DecimalSeparator;
    for (int i = 1; i < precision; ++i) out += DigitAt(rec, i);
  }
  int exponent = rec.Digits.empty() ? 0 : rec.Exponent - 1;
  return out + "E" + ExponentText(exponent, true, expDigits);
}

// The unsigned fixed-point text of rec with the given number of decimals.
String FixedDigits(const TFloatRec& rec, int digits, bool thousands) {
  String integer = IntegerDigits(rec);
  if (integer.empty()) integer.push_back('0');
  String out = thousands ? GroupThousands(integer) : integer;
  if (digits > 0) {
    out += FS().DecimalSeparator;
    for (int i = 0; i < digits; ++i) out += DigitAt(rec, static_cast<long>(rec.Exponent) + i);
  }
  return out;
}

// Places the amount and the currency string as CurrencyFormat (positive) or NegCurrFormat
// (negative) say: the platform's 4 and 16 patterns, 'c' standing for the currency string and
// 'n' for the amount.
String ApplyCurrencyPattern(const String& amount, bool negative) {
  static const char* const kPositive[4] = {"cn", "nc", "c n", "n c"};
  static const char* const kNegative[16] = {"(cn)", "-cn",  "c-n",  "cn-",  "(nc)",  "-nc",
                                            "n-c",  "nc-",  "-n c", "-c n", "n c-",  "c n-",
                                            "c -n", "n- c", "(c n)", "(n c)"};
  const char* pattern = negative ? kNegative[FS().NegCurrFormat % 16] : kPositive[FS().CurrencyFormat % 4];
  String out;
  for (const char* p = pattern; *p; ++p) {
    if (*p == 'c')
      out += FS().CurrencyString;
    else if (*p == 'n')
      out += amount;
    else
      out += *p;
  }
  return out;
}

String FormatRec(const TFloatRec& rec, TFloatFormat format, int precision, int digits) {
  if (rec.kind != TFloatRec::Finite) return SpecialText(rec);
  switch (format) {
    case ffGeneral:
      return FormatGeneral(rec, precision, std::clamp(digits, 0, 4));
    case ffExponent:
      return FormatExponent(rec, precision, std::clamp(digits, 0, 4));
    default:
      break;
  }
  // Too many integer digits for the precision: the general form shows the value instead.
  if (rec.Exponent > precision) return FormatGeneral(rec, precision, 0);
  bool negative = rec.Negative && !rec.Digits.empty();
  String amount = FixedDigits(rec, digits, format != ffFixed);
  if (format == ffCurrency) return ApplyCurrencyPattern(amount, negative);
  if (negative) amount.insert(amount.begin(), '-');
  return amount;
}

// One section of a FormatFloat picture, split into what the placement walk needs.
struct Picture {
  struct Token {
    enum Kind { IntDigit, FracDigit, Point, Exponent, Literal } kind;
    char ch;      // '0' or '#' for digits; 'E' or 'e' for the exponent
    String text;  // literal text; for the exponent, "+" or "-"
    int count;    // exponent digits
  };
  std::vector<Token> tokens;
  int intCount = 0, fracCount = 0;
  int minInt = 0, minFrac = 0;
  bool thousands = false;
  bool scientific = false;
};

Picture ParsePicture(const String& section) {
  Picture pic;
  bool afterPoint = false;
  int firstZero = -1;  // index among the integer placeholders
  size_t i = 0;
  while (i < section.size()) {
    char c = section[i];
    if (c == '0' || c == '#') {
      if (afterPoint) {
        ++pic.fracCount;
        if (c == '0') pic.minFrac = pic.fracCount;
        pic.tokens.push_back({Picture::Token::FracDigit, c, {}, 0});
      } else {
        if (c == '0' && firstZero < 0) firstZero = pic.intCount;
        ++pic.intCount;
        pic.tokens.push_back({Picture::Token::IntDigit, c, {}, 0});
      }
      ++i;
    } else if (c == '.') {
      // Only the first point counts; later ones show nothing.
      if (!afterPoint) pic.tokens.push_back({Picture::Token::Point, c, {}, 0});
      afterPoint = true;
      ++i;
    } else if (c == ',') {
      pic.thousands = true;
      ++i;
    } else if ((c == 'E' || c == 'e') && i + 1 < section.size() &&
               (section[i + 1] == '+' || section[i + 1] == '-') && !pic.scientific) {
      Picture::Token t{Picture::Token::Exponent, c, String(1, section[i + 1]), 0};
      i += 2;
      while (i < section.size() && section[i] == '0' && t.count < 4) {
        ++t.count;
        ++i;
      }
      pic.scientific = true;
      pic.tokens.push_back(t);
    } else if (c == '\'' || c == '"') {
      size_t end = section.find(c, i + 1);
      if (end == String::npos) end = section.size();
      pic.tokens.push_back({Picture::Token::Literal, c, section.substr(i + 1, end - i - 1), 0});
      i = end + 1;
    } else {
      pic.tokens.push_back({Picture::Token::Literal, c, String(1, c), 0});
      ++i;
    }
  }
  pic.minInt = firstZero < 0 ? 0 : pic.intCount - firstZero;
  return pic;
}

// Splits a picture at the semicolons outside quotes, keeping at most three sections.
std::vector<String> SplitSections(const String& format) {
  std::vector<String> sections(1);
  char quote = 0;
  for (char c : format) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == ';') {
      if (sections.size() == 3) break;
      sections.emplace_back();
      continue;
    }
    sections.back() += c;
  }
  return sections;
}

using DecimalSource = std::function<TFloatRec(int precision, int decimals)>;

TFloatRec RoundForPicture(const Picture& pic, const DecimalSource& source) {
  if (pic.scientific) return source(std::max(1, pic.intCount + pic.fracCount), 9999);
  return source(kMaxDigits, pic.fracCount);
}

// Lays the rounded digits out along the picture.
String PlacePicture(const Picture& pic, const TFloatRec& rec, bool showMinus) {
  String out = showMinus ? "-" : "";
  String integer;
  long fracStart;  // position in rec.Digits of the first fraction digit
  int exponent = 0;
  if (pic.scientific) {
    for (int k = 0; k < pic.intCount; ++k)
      if (static_cast<size_t>(k) < rec.Digits.size()) integer += rec.Digits[static_cast<size_t>(k)];
    fracStart = pic.intCount;
    exponent = rec.Digits.empty() ? 0 : rec.Exponent - pic.intCount;
  } else {
    integer = IntegerDigits(rec);
    fracStart = rec.Exponent;
  }
  // The fraction shows its significant digits, at least as many as the '0's ask for.
  int fracShown = pic.minFrac;
  for (int j = pic.fracCount; j > pic.minFrac; --j) {
    if (DigitAt(rec, fracStart + j - 1) != '0') {
      fracShown = j;
      break;
    }
  }
  const int len = static_cast<int>(integer.size());
  auto putIntegerDigit = [&](int place) {  // place: 1 = units
    char d;
    if (place <= len)
      d = integer[static_cast<size_t>(len - place)];
    else if (place <= pic.minInt)
      d = '0';
    else
      return;
    out += d;
    if (pic.thousands && place > 1 && (place - 1) % 3 == 0) out += FS().ThousandSeparator;
  };
  auto putExcessDigits = [&]() {
    for (int place = len; place > pic.intCount; --place) putIntegerDigit(place);
  };
  int intSeen = 0, fracSeen = 0;
  bool pointShown = false;
  for (const Picture::Token& t : pic.tokens) {
    switch (t.kind) {
      case Picture::Token::IntDigit:
        if (intSeen == 0) putExcessDigits();
        putIntegerDigit(pic.intCount - intSeen);
        ++intSeen;
        break;
      case Picture::Token::Point:
        if (pic.intCount == 0) putExcessDigits();
        break;
      case Picture::Token::FracDigit:
        ++fracSeen;
        if (fracSeen <= fracShown) {
          if (!pointShown) out += FS().DecimalSeparator;
          pointShown = true;
          out += DigitAt(rec, fracStart + fracSeen - 1);
        }
        break;
      case Picture::Token::Exponent:
        out += t.ch;
        out += ExponentText(exponent, t.text == "+", t.count);
        break;
      case Picture::Token::Literal:
        out += t.text;
        break;
    }
  }
  return out;
}

// FormatFloat and FormatCurr: picks the section by sign (a value that rounds to zero takes
// the zero section), rounds to the section's decimals and places the digits.
String FormatPicture(const String& format, bool negative, bool zero,
                     const DecimalSource& source) {
  std::vector<String> sections = SplitSections(format);
  auto has = [&](size_t i) { return i < sections.size() && !sections[i].empty(); };
  size_t index = zero ? (has(2) ? 2 : 0) : negative ? (has(1) ? 1 : 0) : 0;
  Picture pic = ParsePicture(sections[index]);
  TFloatRec rec = RoundForPicture(pic, source);
  if (rec.Digits.empty() && !zero && index != 2 && has(2)) {
    index = 2;
    pic = ParsePicture(sections[index]);
    rec = RoundForPicture(pic, source);
  }
  bool showMinus = negative && index == 0 && !rec.Digits.empty();
  return PlacePicture(pic, rec, showMinus);
}

}  // namespace

String FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
  precision = std::clamp(precision, 1, kMaxDigits);
  char buf[kFixedGeneralRoom];
  if (size_t k; format == ffGeneral && FixedGeneral(value, precision, buf, k)) return String(buf, k);
  int decimals = format == ffGeneral || format == ffExponent ? 9999 : std::clamp(digits, 0, 18);
  return FormatRec(FloatToDecimal(value, precision, decimals), format, precision,
                   format == ffGeneral || format == ffExponent ? digits : decimals);
}

bool FloatGeneralShort(double value, int precision, char* buf, size_t& k) {
  static_assert(kFixedGeneralRoom <= kFloatGeneralShortRoom);
  return FixedGeneral(value, std::clamp(precision, 1, kMaxDigits), buf, k);
}

String FloatToStr(double value) { return FloatToStrF(value, ffGeneral, 15, 0); }

String FormatFloat(const String& format, double value) {
  if (format.empty() || !std::isfinite(value)) return FloatToStr(value);
  return FormatPicture(format, value < 0, value == 0, [&](int precision, int decimals) {
    return FloatToDecimal(value, precision, decimals);
  });
}

String CurrToStrF(Currency value, TFloatFormat format, int digits) {
  if (format == ffGeneral) return FormatRec(CurrToDecimal(value, 4), ffGeneral, 19, 0);
  if (format == ffExponent) return FloatToStrF(value.ToDouble(), ffExponent, 19, digits);
  digits = std::clamp(digits, 0, 18);
  return FormatRec(CurrToDecimal(value, digits), format, 19, digits);
}

String CurrToStr(Currency value) { return CurrToStrF(value, ffGeneral, 0); }

String FormatCurr(const String& format, Currency value) {
  if (format.empty()) return CurrToStr(value);
  return FormatPicture(format, value.Scaled < 0, value.Scaled == 0, [&](int precision, int decimals) {
    if (precision < kMaxDigits) {
      // A scientific picture rounds to its count of significant digits.
      TFloatRec rec = CurrToDecimal(value, 4);
      RoundDigits(rec, precision);
      return rec;
    }
    return CurrToDecimal(value, decimals);
  });
}
