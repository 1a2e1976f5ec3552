// The text form of component streams and its conversion to and from the binary form.
//
//   object Form1: TForm1
//     Caption = 'It''s'#13#10'here'
//     Font.Style = [fsBold]
//     Items.Strings = (
//       'one'
//       'two')
//     Data = {
//       0A0B0C}
//     Columns = <
//       item
//         Width = 10
//       end>
//     object Button1: TButton
//       OnClick = Button1Click
//     end
//   end
//
// Numbers: integers in decimal (hexadecimal with $ is accepted), floating point with a
// decimal point or exponent; suffix s marks vaSingle, c vaCurrency (in currency units), d
// vaDate. Strings: quoted runs (a quote doubled) and #nnn character codes, long strings
// split into lines joined by +. Lines end with CR LF; either line end is read.
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/little_endian.h"
#include "rtl/sysutils.h"
#include "vcl/filer.h"

namespace {

// Limits quoted string text to 64 codes per line. Binary data uses half of it, 32 bytes per line,
// which print as 64 hexadecimal digits.
constexpr size_t kLineLength = 64;
// Both directions use this bound. Object and Value each add a level, so a nested property value
// counts one level deeper than its object.
constexpr int kMaxDepth = TReader::MaxDepth;

// ---------------------------------------------------------------------------------------------
// Binary to text

class TextOut {
 public:
  // Buffers the generated text and writes it to the stream in chunks; the stream is not owned.
  explicit TextOut(TStream* s) : s_(s) {}
  ~TextOut() {
    try {
      Flush();
    } catch (...) {
      // Only reached while an error of the conversion is already on its way out (the
      // finished conversion flushes itself); that error is the one to report.
    }
  }
  void Put(const String& t) {
    buf_ += t;
    // Writing once the buffer passes 16384 characters keeps memory bounded for large forms while
    // the stream still sees few writes.
    if (buf_.size() > 16384) Flush();
  }
  void NewLine() { Put("\r\n"); }
  // Two spaces per level: level 3 gives six spaces.
  void Indent(int level) { Put(String(static_cast<size_t>(level) * 2, ' ')); }
  void Flush() {
    // Writes only when something is buffered and then clears, so a second Flush, such as the
    // destructor's after the explicit one, writes nothing.
    if (!buf_.empty()) s_->WriteBuffer(buf_.data(), static_cast<int64_t>(buf_.size()));
    buf_.clear();
  }

 private:
  TStream* s_;
  String buf_;
};

// The shortest text that reads back as the same value, always with a point or an exponent.
template <typename T>
String FloatText(T v) {
  // NAN and INF have no digit form; TextToBinary::Value turns these identifiers back into floats.
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  char buf[64];
  // Without a format argument, to_chars gives the shortest text that round-trips: 1.0 gives "1"
  // and 1e20 gives "1e+20".
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  String s(buf, r.ptr);
  // Appends ".0" when there is neither a point nor an exponent, so 1.0 prints "1.0" and the parser
  // reads it as a float, not an integer.
  if (s.find_first_of(".e") == String::npos) s += ".0";
  return s;
}

// The argument is a count of ten-thousandths.
String CurrencyText(int64_t scaled) {
  bool negative = scaled < 0;
  // Takes the magnitude through unsigned negation, so the most negative int64 does not overflow.
  uint64_t mag = negative ? 0 - static_cast<uint64_t>(scaled) : static_cast<uint64_t>(scaled);
  String s = std::to_string(mag / 10000);
  uint64_t frac = mag % 10000;
  if (frac) {
    String f = std::to_string(frac);
    // Pads the fraction to four digits and then drops trailing zeros. For scaled -12500: whole
    // "1", frac 2500 gives "2500", then "25", and the result is "-1.25". A frac of 5 becomes
    // "0005".
    f = String(4 - f.size(), '0') + f;
    while (!f.empty() && f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return negative ? "-" + s : s;
}

// Character codes of a string as the text form shows them: printable runs quoted, the rest
// as #n. Wide strings show only ASCII literally.
void PutString(TextOut& out, const std::vector<uint32_t>& units, bool wide, int contIndent) {
  // An empty string prints as a pair of quotes.
  if (units.empty()) {
    out.Put("''");
    return;
  }
  size_t lineStart = 0;
  size_t i = 0;
  // A string of more than 64 codes starts on a new line at contIndent and is split into lines of
  // at most 64 codes. For example, 150 printable characters give lines of 64, 64 and 22.
  bool breakLines = units.size() > kLineLength;
  if (breakLines) {
    out.NewLine();
    out.Indent(contIndent);
  }
  while (i < units.size()) {
    uint32_t c = units[i];
    // Narrow strings show every byte from 32 to 255 except 127 literally; wide strings show only
    // 32 to 126.
    bool literal = c >= 32 && (wide ? c <= 126 : c <= 255) && c != 127;
    if (literal) {
      String run = "'";
      while (i < units.size()) {
        uint32_t d = units[i];
        if (!(d >= 32 && (wide ? d <= 126 : d <= 255) && d != 127)) break;
        // A quoted run also ends when the line reaches 64 codes, so the split below can happen
        // inside a run.
        if (i - lineStart >= kLineLength) break;
        if (d == '\'') run += "''";
        else run += static_cast<char>(d);
        ++i;
      }
      run += '\'';
      out.Put(run);
    } else {
      // A non-printable code becomes a decimal #n: CR LF prints as #13#10. It counts as one code
      // toward the line limit.
      String code = "#";
      code += std::to_string(c);
      out.Put(code);
      ++i;
    }
    // The " +" and line break come only when codes remain, so the last line never ends in a plus.
    if (i < units.size() && i - lineStart >= kLineLength) {
      out.Put(" +");
      out.NewLine();
      out.Indent(contIndent);
      lineStart = i;
    }
  }
}

// Walks a binary component stream through TReader, recursing for nested objects and values, and
// writes the text form through TextOut. depth_ counts the current nesting.
class BinaryToText {
 public:
  BinaryToText(TReader& r, TextOut& o) : r_(r), out_(o) {}

  // The binary form holds the header, then the properties ended by a list end, then the child
  // objects ended by a list end, so both loops must run in this order.
  void Object(int level) {
    Guard g(depth_);
    TFilerFlags flags;
    int childPos;
    r_.ReadPrefix(flags, childPos);
    String cls = r_.ReadStr();
    String name = r_.ReadStr();
    out_.Indent(level);
    // inherited takes precedence over inline; without either flag the keyword is object.
    out_.Put(flags.Contains(ffInherited) ? "inherited " : flags.Contains(ffInline) ? "inline " : "object ");
    // An unnamed object prints only its class, which TextToBinary reads back as a class with an
    // empty name.
    if (!name.empty()) out_.Put(name + ": ");
    out_.Put(cls);
    // The child position appears as " [n]" only when ffChildPos is set.
    if (flags.Contains(ffChildPos)) out_.Put(" [" + std::to_string(childPos) + "]");
    out_.NewLine();
    while (!r_.EndOfList()) Property(level + 1);
    r_.ReadListEnd();
    while (!r_.EndOfList()) Object(level + 1);
    r_.ReadListEnd();
    out_.Indent(level);
    out_.Put("end");
    out_.NewLine();
  }

 private:
  // Counts one level for as long as the guard lives and throws past kMaxDepth.
  struct Guard {
    explicit Guard(int& d) : d_(d) {
      if (++d_ > kMaxDepth) {
        // The destructor does not run when the constructor throws, so the count is undone here
        // before raising.
        --d_;
        throw EReadError("Stream nested more than " + std::to_string(kMaxDepth) + " levels deep");
      }
    }
    ~Guard() { --d_; }
    int& d_;
  };

  // Prints "Name = value" and ends the line; the value may itself span several lines.
  void Property(int level) {
    String name = r_.ReadStr();
    out_.Indent(level);
    out_.Put(name + " = ");
    Value(level);
    out_.NewLine();
  }

  void Value(int level) {
    Guard g(depth_);
    // NextValue leaves the type tag unread here. The list, binary, set and collection cases
    // consume it with ReadValue, while the typed readers read the tag and the payload together.
    switch (r_.NextValue()) {
      case vaList:
        r_.ReadValue();
        out_.Put("(");
        // Each item goes on its own line one level deeper, and ")" follows the last item directly,
        // as in "'two')".
        while (!r_.EndOfList()) {
          out_.NewLine();
          out_.Indent(level + 1);
          Value(level + 1);
        }
        r_.ReadListEnd();
        out_.Put(")");
        return;
      case vaInt8:
      case vaInt16:
      case vaInt32:
        out_.Put(std::to_string(r_.ReadInteger()));
        return;
      case vaInt64:
        out_.Put(std::to_string(r_.ReadInt64()));
        return;
      case vaExtended:
        out_.Put(FloatText(r_.ReadFloat()));
        return;
      case vaSingle:
        out_.Put(FloatText(r_.ReadSingle()) + "s");
        return;
      case vaCurrency:
        // Adds the c suffix to the ten-thousandths rendered as decimal currency units.
        out_.Put(CurrencyText(r_.ReadCurrency().Scaled) + "c");
        return;
      case vaDate:
        out_.Put(FloatText(r_.ReadDate()) + "d");
        return;
      case vaString:
      case vaLString: {
        String s = r_.ReadString();
        std::vector<uint32_t> units(s.begin(), s.end());
        // Masks each unit to a byte, so a signed char such as 0xE9 (read as -23) becomes 233
        // instead of a huge code.
        for (auto& u : units) u &= 0xFF;
        PutString(out_, units, false, level + 1);
        return;
      }
      case vaWString:
      case vaUTF8String: {
        WideString w = r_.ReadWideString();
        std::vector<uint32_t> units(w.begin(), w.end());
        // The wide form keeps UTF-16 code units as they are; only ASCII prints quoted.
        PutString(out_, units, true, level + 1);
        return;
      }
      case vaIdent:
      case vaFalse:
      case vaTrue:
      case vaNil:
      case vaNull:
        // Identifiers and the constants False, True, nil and Null all come back from ReadIdent as
        // their text.
        out_.Put(r_.ReadIdent());
        return;
      case vaBinary: {
        r_.ReadValue();
        Byte n[4];
        r_.Read(n, 4);
        // A four-byte little-endian length. It is checked against the bytes left before
        // allocating, so a negative or oversized count fails instead of requesting memory the
        // stream cannot fill.
        int32_t count = le::LoadI32(n);
        if (count < 0 || count > r_.Remaining())
          throw EReadError("Invalid stream format: binary data of " + std::to_string(count) + " bytes with " +
                           std::to_string(r_.Remaining()) + " bytes left");
        std::vector<Byte> data(static_cast<size_t>(count));
        if (count) r_.Read(data.data(), data.size());
        out_.Put("{");
        static const char hex[] = "0123456789ABCDEF";
        for (size_t i = 0; i < data.size(); ++i) {
          // Starts a new indented line every 32 bytes. Empty data prints as "{}".
          if (i % (kLineLength / 2) == 0) {
            out_.NewLine();
            out_.Indent(level + 1);
          }
          // High nibble first, in upper case: byte 0x0A prints "0A".
          char pair[2] = {hex[data[i] >> 4], hex[data[i] & 15]};
          out_.Put(String(pair, 2));
        }
        out_.Put("}");
        return;
      }
      case vaSet: {
        r_.ReadValue();
        out_.Put("[");
        bool first = true;
        // Member names run until an empty name and are joined with ", ".
        for (String name = r_.ReadStr(); !name.empty(); name = r_.ReadStr()) {
          if (!first) out_.Put(", ");
          out_.Put(name);
          first = false;
        }
        out_.Put("]");
        return;
      }
      case vaCollection: {
        r_.ReadValue();
        out_.Put("<");
        while (!r_.EndOfList()) {
          out_.NewLine();
          out_.Indent(level + 1);
          out_.Put("item");
          TValueType v = r_.NextValue();
          // Only an 8, 16 or 32-bit integer tag before an item's properties is taken as its index
          // and shown as " [n]".
          if (v == vaInt8 || v == vaInt16 || v == vaInt32) out_.Put(" [" + std::to_string(r_.ReadInteger()) + "]");
          out_.NewLine();
          // Each item's properties are framed by a list begin and a list end. The item prints as
          // item ... end, and ">" follows the last end directly.
          r_.ReadListBegin();
          while (!r_.EndOfList()) Property(level + 2);
          r_.ReadListEnd();
          out_.Indent(level + 1);
          out_.Put("end");
        }
        r_.ReadListEnd();
        out_.Put(">");
        return;
      }
    }
  }

  TReader& r_;
  TextOut& out_;
  int depth_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Text to binary

enum TokenKind { tkEnd, tkSymbol, tkIdent, tkInteger, tkFloat, tkStr };

// One lexical token. Only the fields of its kind are filled; the rest keep their defaults.
struct Token {
  TokenKind kind = tkEnd;
  char symbol = 0;
  String text;                  // identifier, or the number as written
  // Quoted characters are stored as byte values; #n codes carry the 0x80000000 mark so StringValue
  // can tell them apart.
  std::vector<uint32_t> units;  // string character codes
  bool hasWide = false;         // a #n above 255
  int64_t integer = 0;
  double real = 0;
  // Stored in lower case.
  char suffix = 0;  // s, c, d for floats
  // The line on which the token starts, used in error messages.
  int line = 1;
};

// Tokenizes the whole text with one token of lookahead in tok_. It keeps a reference to the text,
// so the caller's string must outlive the parser.
class Parser {
 public:
  // Reads the first token at once, so Tok() is valid straight after construction.
  explicit Parser(const String& text) : s_(text) { Next(); }

  const Token& Tok() const { return tok_; }

  [[noreturn]] void Error(const String& what) const {
    throw EParserError(what + " on line " + std::to_string(tok_.line));
  }

  void Next() {
    SkipBlanks();
    // Resetting the token stops fields of the previous one, such as units or suffix, from carrying
    // over.
    tok_ = Token();
    tok_.line = line_;
    // At the end of the text the token stays tkEnd.
    if (p_ >= s_.size()) return;
    char c = s_[p_];
    if (IsIdentStart(c)) {
      size_t start = p_;
      while (p_ < s_.size() && (IsIdentChar(s_[p_]) || s_[p_] == '.')) ++p_;
      tok_.kind = tkIdent;
      tok_.text = s_.substr(start, p_ - start);
      return;
    }
    if (c == '\'' || c == '#') {
      ReadStringToken();
      return;
    }
    // A sign starts a number only when a digit or $ follows; otherwise it becomes a one-character
    // symbol.
    if (IsDigit(c) || c == '$' || ((c == '-' || c == '+') && p_ + 1 < s_.size() && (IsDigit(s_[p_ + 1]) || s_[p_ + 1] == '$'))) {
      ReadNumber();
      return;
    }
    // Any other character, such as '=', ':' or a bracket, becomes a one-character symbol.
    tok_.kind = tkSymbol;
    tok_.symbol = c;
    ++p_;
  }

  bool IsSymbol(char c) const { return tok_.kind == tkSymbol && tok_.symbol == c; }
  bool IsKeyword(const char* word) const { return tok_.kind == tkIdent && SameText(tok_.text, word); }

  void ExpectSymbol(char c) {
    if (!IsSymbol(c)) Error(String("'") + c + "' expected");
    Next();
  }

  String ExpectIdent(const char* what) {
    if (tok_.kind != tkIdent) Error(String(what) + " expected");
    String t = tok_.text;
    Next();
    return t;
  }

  // Whether the next non-blank character is c, without moving.
  bool PeekChar(char c) {
    // Both the position and the line count are restored, because SkipBlanks advances the line
    // count at each line feed.
    size_t save = p_;
    int saveLine = line_;
    SkipBlanks();
    bool r = p_ < s_.size() && s_[p_] == c;
    p_ = save;
    line_ = saveLine;
    return r;
  }

  // Hexadecimal digits up to '}' (the brace consumed); the token after it is read.
  std::vector<Byte> HexUntilBrace() {
    std::vector<Byte> out;
    int high = -1;
    for (;;) {
      if (p_ >= s_.size()) Error("'}' expected");
      char c = s_[p_++];
      if (c == '}') break;
      if (c == '\n') ++line_;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
      int v = HexValue(c);
      if (v < 0) {
        // Points the error at the line of the bad character rather than the line of '{'.
        tok_.line = line_;
        Error("Invalid binary value");
      }
      if (high < 0) {
        high = v;
      } else {
        out.push_back(static_cast<Byte>(high * 16 + v));
        high = -1;
      }
    }
    if (high >= 0) Error("Invalid binary value: odd number of hexadecimal digits");
    Next();
    return out;
  }

 private:
  static bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
  static bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }
  static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  }

  // Only line feeds count lines, and CR is skipped as a blank, so both CR LF and LF endings count
  // one line each.
  void SkipBlanks() {
    while (p_ < s_.size()) {
      char c = s_[p_];
      if (c == '\n')
        ++line_;
      else if (c != ' ' && c != '\t' && c != '\r')
        break;
      ++p_;
    }
  }

  // Joins adjacent quoted runs and #codes with nothing between them into one token:
  // 'It''s'#13#10'here' is a single token. A blank or any other character ends it; runs joined by
  // + are combined later by StringValue.
  void ReadStringToken() {
    tok_.kind = tkStr;
    for (;;) {
      if (p_ >= s_.size()) break;
      char c = s_[p_];
      if (c == '\'') {
        ++p_;
        for (;;) {
          // A quoted run may not cross a line end.
          if (p_ >= s_.size() || s_[p_] == '\n' || s_[p_] == '\r') Error("Unterminated string");
          char d = s_[p_++];
          if (d == '\'') {
            // A doubled quote adds one quote and stays inside the run.
            if (p_ < s_.size() && s_[p_] == '\'') {
              tok_.units.push_back('\'');
              ++p_;
              continue;
            }
            break;
          }
          tok_.units.push_back(static_cast<unsigned char>(d));
        }
      } else if (c == '#') {
        ++p_;
        uint32_t v = 0;
        size_t start = p_;
        if (p_ < s_.size() && s_[p_] == '$') {
          ++p_;
          start = p_;
          while (p_ < s_.size() && HexValue(s_[p_]) >= 0) {
            v = v * 16 + static_cast<uint32_t>(HexValue(s_[p_++]));
            // Checked after each digit, so codes above 0xFFFF fail before v can overflow.
            if (v > 0xFFFF) Error("Invalid character code");
          }
        } else {
          while (p_ < s_.size() && IsDigit(s_[p_])) {
            v = v * 10 + static_cast<uint32_t>(s_[p_++] - '0');
            if (v > 0xFFFF) Error("Invalid character code");
          }
        }
        // A # with no digits after it is an error.
        if (p_ == start) Error("Character code expected");
        if (v > 255) tok_.hasWide = true;
        tok_.units.push_back(v | 0x80000000u);  // marks a code, not an ANSI byte
      } else {
        break;
      }
    }
  }

  // Leaves the sign in text, and the value parsed from the digits is negated afterwards.
  void ReadNumber() {
    size_t start = p_;
    bool negative = false;
    if (s_[p_] == '-' || s_[p_] == '+') negative = s_[p_++] == '-';
    if (p_ < s_.size() && s_[p_] == '$') {
      ++p_;
      size_t hs = p_;
      uint64_t v = 0;
      while (p_ < s_.size() && HexValue(s_[p_]) >= 0) {
        // Rejects a 17th hexadecimal digit before adding it, so v always fits in 64 bits.
        // $FFFFFFFF gives -1, while $0FFFFFFFF, with nine digits, gives 4294967295.
        if (p_ - hs >= 16) Error("Number too large");
        v = v * 16 + static_cast<uint64_t>(HexValue(s_[p_++]));
      }
      if (p_ == hs) Error("Hexadecimal number expected");
      // Eight digits or fewer read as a 32-bit value, as the platform's $FFFFFFFF is -1.
      int64_t r = p_ - hs <= 8 ? static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v)))
                               : static_cast<int64_t>(v);
      tok_.kind = tkInteger;
      tok_.integer = negative ? -r : r;
      tok_.text = s_.substr(start, p_ - start);
      return;
    }
    size_t digits = p_;
    while (p_ < s_.size() && IsDigit(s_[p_])) ++p_;
    bool isFloat = false;
    if (p_ < s_.size() && s_[p_] == '.') {
      isFloat = true;
      ++p_;
      while (p_ < s_.size() && IsDigit(s_[p_])) ++p_;
    }
    // An e counts as an exponent only when digits follow, after an optional sign. Otherwise the
    // scan position goes back and the e is left for the next token.
    if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
      size_t save = p_;
      ++p_;
      if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
      if (p_ < s_.size() && IsDigit(s_[p_])) {
        isFloat = true;
        while (p_ < s_.size() && IsDigit(s_[p_])) ++p_;
      } else {
        p_ = save;
      }
    }
    // The text runs from the sign through the exponent but excludes the suffix; ParseCurrency
    // reads this text.
    tok_.text = s_.substr(start, p_ - start);
    if (p_ < s_.size() && (s_[p_] == 's' || s_[p_] == 'S' || s_[p_] == 'c' || s_[p_] == 'C' || s_[p_] == 'd' || s_[p_] == 'D')) {
      // Lower-cases the suffix. Any suffix makes the number a float, so "5c" is the currency value
      // 5.
      tok_.suffix = static_cast<char>(s_[p_] | 0x20);
      ++p_;
      isFloat = true;
    }
    if (!isFloat) {
      int64_t v = 0;
      // Parses the unsigned digits; a magnitude above INT64_MAX fails as too large.
      auto r = std::from_chars(s_.data() + digits, s_.data() + p_, v);
      if (r.ec != std::errc()) Error("Number too large");
      tok_.kind = tkInteger;
      tok_.integer = negative ? -v : v;
      return;
    }
    tok_.kind = tkFloat;
    const char* b = s_.data() + digits;
    const char* e = s_.data() + start + tok_.text.size();
    double v = 0;
    auto r = std::from_chars(b, e, v);
    // The sign and suffix are excluded from the parsed range; any character the parse does not use
    // is rejected.
    if (r.ec == std::errc::invalid_argument || r.ptr != e) Error("Invalid floating point number");
    tok_.real = negative ? -v : v;
  }

  const String& s_;
  // Always just past the current token.
  size_t p_ = 0;
  int line_ = 1;
  Token tok_;
};

// Parses the text form by recursive descent, mirroring BinaryToText, and writes the binary form
// through TWriter. depth_ bounds the nesting.
class TextToBinary {
 public:
  TextToBinary(Parser& p, TWriter& w) : p_(p), w_(w) {}

  void Object() {
    Guard g(depth_, p_);
    TFilerFlags flags;
    if (p_.IsKeyword("inherited"))
      flags << ffInherited;
    else if (p_.IsKeyword("inline"))
      flags << ffInline;
    else if (!p_.IsKeyword("object"))
      p_.Error("'object' expected");
    p_.Next();
    // With "Name: Class" the first identifier is the name; when no ':' follows, it is the class
    // and the name stays empty.
    String first = ShortName(p_.ExpectIdent("Identifier"));
    String name, cls;
    if (p_.IsSymbol(':')) {
      p_.Next();
      name = first;
      cls = ShortName(p_.ExpectIdent("Class name"));
    } else {
      cls = first;
    }
    int childPos = 0;
    if (p_.IsSymbol('[')) {
      p_.Next();
      if (p_.Tok().kind != tkInteger) p_.Error("Integer expected");
      childPos = static_cast<int>(p_.Tok().integer);
      flags << ffChildPos;
      p_.Next();
      p_.ExpectSymbol(']');
    }
    // Prefix, class and name go out in the order BinaryToText reads them.
    w_.WritePrefix(flags, childPos);
    w_.WriteStr(cls);
    w_.WriteStr(name);
    while (!IsObjectStart() && !p_.IsKeyword("end")) Property();
    w_.WriteListEnd();
    while (!p_.IsKeyword("end")) Object();
    w_.WriteListEnd();
    p_.Next();
  }

 private:
  struct Guard {
    Guard(int& d, Parser& p) : d_(d) {
      if (++d_ > kMaxDepth) {
        --d_;
        // Error throws, so the count is undone first; the destructor will not run.
        p.Error("Nesting too deep");
      }
    }
    ~Guard() { --d_; }
    int& d_;
  };

  String ShortName(const String& s) {
    if (s.size() > 255) p_.Error("Identifier too long");
    return s;
  }

  bool IsObjectStart() {
    if (!(p_.IsKeyword("object") || p_.IsKeyword("inherited") || p_.IsKeyword("inline"))) return false;
    // "Object = 1" is a property that happens to be called that.
    return !p_.PeekChar('=');
  }

  void Property() {
    if (p_.Tok().kind != tkIdent) p_.Error("Identifier expected");
    w_.WriteStr(ShortName(p_.Tok().text));
    p_.Next();
    p_.ExpectSymbol('=');
    Value();
  }

  void Value() {
    Guard g(depth_, p_);
    // t refers to the parser's current token, which Next overwrites. Each case therefore uses the
    // token's fields before calling Next.
    const Token& t = p_.Tok();
    switch (t.kind) {
      case tkInteger:
        w_.WriteInteger(t.integer);
        p_.Next();
        return;
      case tkFloat:
        if (t.suffix == 's') {
          w_.WriteSingle(static_cast<float>(t.real));
        } else if (t.suffix == 'c') {
          // Currency is built from the text as written, not from the double, so 0.1c becomes
          // exactly 1000 ten-thousandths.
          w_.WriteCurrency(ParseCurrency(t.text));
        } else if (t.suffix == 'd') {
          w_.WriteDate(t.real);
        } else {
          w_.WriteFloat(t.real);
        }
        p_.Next();
        return;
      case tkStr:
        StringValue();
        return;
      case tkIdent: {
        String ident = ShortName(t.text);
        p_.Next();
        // NAN and INF in any case become floats; every other identifier, such as True, nil or an
        // event handler name, is written as an identifier.
        if (SameText(ident, "NAN") || SameText(ident, "INF")) {
          w_.WriteFloat(SameText(ident, "NAN") ? std::nan("") : HUGE_VAL);
          return;
        }
        w_.WriteIdent(ident);
        return;
      }
      case tkSymbol:
        break;
      case tkEnd:
        p_.Error("Value expected");
    }
    if (p_.IsSymbol('[')) {
      p_.Next();
      w_.WriteValue(vaSet);
      if (!p_.IsSymbol(']')) {
        for (;;) {
          String member = ShortName(p_.ExpectIdent("Identifier"));
          if (member.empty()) p_.Error("Identifier expected");
          w_.WriteStr(member);
          if (p_.IsSymbol(']')) break;
          p_.ExpectSymbol(',');
        }
      }
      p_.Next();
      // The empty name ends the set; for "[]" it is the only name written.
      w_.WriteStr(String());
      return;
    }
    if (p_.IsSymbol('(')) {
      p_.Next();
      w_.WriteValue(vaList);
      while (!p_.IsSymbol(')')) {
        // Reports a missing ')' at the end of the text.
        if (p_.Tok().kind == tkEnd) p_.Error("')' expected");
        Value();
      }
      p_.Next();
      w_.WriteListEnd();
      return;
    }
    if (p_.IsSymbol('{')) {
      // The scan starts right after the '{' token and consumes it together with the data.
      std::vector<Byte> data = p_.HexUntilBrace();
      w_.WriteBinaryData(data.data(), data.size());
      return;
    }
    if (p_.IsSymbol('<')) {
      p_.Next();
      w_.WriteValue(vaCollection);
      while (!p_.IsSymbol('>')) {
        if (!p_.IsKeyword("item")) p_.Error("'item' expected");
        p_.Next();
        if (p_.IsSymbol('[')) {
          p_.Next();
          if (p_.Tok().kind != tkInteger) p_.Error("Integer expected");
          w_.WriteInteger(p_.Tok().integer);
          p_.Next();
          p_.ExpectSymbol(']');
        }
        // Each item's properties are framed by a list begin and a list end, matching what
        // BinaryToText reads.
        w_.WriteListBegin();
        while (!p_.IsKeyword("end")) Property();
        p_.Next();
        w_.WriteListEnd();
      }
      p_.Next();
      w_.WriteListEnd();
      return;
    }
    p_.Error("Invalid property value");
  }

  // Joins string tokens separated by '+' into one value.
  void StringValue() {
    std::vector<uint32_t> units;
    bool wide = false;
    for (;;) {
      if (p_.Tok().kind != tkStr) p_.Error("String expected");
      units.insert(units.end(), p_.Tok().units.begin(), p_.Tok().units.end());
      wide = wide || p_.Tok().hasWide;
      p_.Next();
      if (!p_.IsSymbol('+')) break;
      p_.Next();
    }
    // With no code above 255, the result is a narrow string of each unit's low byte; a #n of 255
    // or less becomes that byte.
    if (!wide) {
      String s;
      s.reserve(units.size());
      for (uint32_t u : units) s += static_cast<char>(u & 0xFF);
      w_.WriteString(s);
      return;
    }
    // Quoted characters are ANSI bytes, #n codes are UTF-16 code units.
    WideString w;
    String run;
    for (uint32_t u : units) {
      if (u & 0x80000000u) {
        // Consecutive quoted bytes are converted together, and the run is flushed before each code
        // to keep the order. 'ab'#$263A'c' gives "ab" converted, then U+263A, then "c" converted.
        if (!run.empty()) {
          w += AnsiToWide(run);
          run.clear();
        }
        w += static_cast<char16_t>(u & 0xFFFF);
      } else {
        run += static_cast<char>(u);
      }
    }
    if (!run.empty()) w += AnsiToWide(run);
    w_.WriteWideString(w);
  }

  // Reads the token text, sign included, without going through a double.
  Currency ParseCurrency(const String& text) {
    // Exact decimal reading: currency is a count of ten-thousandths.
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    if (text.find_first_of("eE") != String::npos) {
      double d = std::strtod(text.c_str(), nullptr);
      // The negated comparison also rejects NaN.
      if (!(std::fabs(d) < 9.2e14)) p_.Error("Currency value out of range");
      return Currency::FromDouble(d);
    }
    int64_t whole = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      // Checked before each digit is added, so that whole * 10000 plus the largest fraction still
      // fits in int64.
      if (whole > (INT64_MAX / 10000 - 9) / 10) p_.Error("Currency value out of range");
      whole = whole * 10 + (text[i++] - '0');
    }
    int64_t frac = 0;
    int digits = 0;
    if (i < text.size() && text[i] == '.') {
      ++i;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Digits after the fourth are dropped, truncating toward zero: 1.23456 gives 12345.
        if (digits < 4) {
          frac = frac * 10 + (text[i] - '0');
          ++digits;
        }
        ++i;
      }
    }
    // Pads the fraction to four digits: "1.5" gives frac 5, then 5000, and scaled 15000.
    while (digits < 4) {
      frac *= 10;
      ++digits;
    }
    int64_t scaled = whole * 10000 + frac;
    return Currency{negative ? -scaled : scaled};
  }

  Parser& p_;
  TWriter& w_;
  int depth_ = 0;
};

}  // namespace

void ObjectBinaryToText(TStream* Input, TStream* Output) {
  TReader reader(Input);
  TextOut out(Output);
  reader.ReadSignature();
  // The signature must come before the root object; the whole stream is one root object.
  BinaryToText(reader, out).Object(0);
  // The explicit flush lets write errors propagate, whereas the TextOut destructor swallows them.
  out.Flush();
}

void ObjectTextToBinary(TStream* Input, TStream* Output) {
  // Converts from the current position to the end of the input; a position past the end gives an
  // empty text.
  int64_t size = Input->Size() - Input->Position();
  if (size < 0) size = 0;
  String text(static_cast<size_t>(size), '\0');
  if (size > 0) Input->ReadBuffer(text.data(), size);
  Parser parser(text);
  TWriter writer(Output);
  writer.WriteSignature();
  try {
    TextToBinary(parser, writer).Object();
  } catch (const EWriteError& e) {
    // Writer errors are re-raised as parser errors carrying the line of the current token.
    throw EParserError(e.Message() + " on line " + std::to_string(parser.Tok().line));
  }
  writer.FlushBuffer();
}
