/*
 * Parses JSON text into a TJsonValue tree by recursive descent over one string with a single byte
 * cursor, and quotes UTF-8 text back into a JSON string literal. Document skips blanks, reads one
 * value and rejects anything left after it. Value dispatches on the first character to objects,
 * arrays, strings, literals and numbers, and each step moves p_ forward. Every failure goes
 * through Fail, which turns p_ into a line and column and throws TJsonError. ParseJson drops a
 * UTF-8 byte order mark before reading.
 */
#include "json_value.h"

#include <cstdint>

#include "rtl/codepage.h"

namespace {

// The top value has depth 0 and each enclosing object or array adds one, so a value nested deeper
// than 64 fails instead of deepening the recursion of Value.
constexpr int kMaxDepth = 64;

class TJsonReader {
 public:
  explicit TJsonReader(const std::string& text) : s_(text) {}

  TJsonValue Document() {
    SkipBlanks();
    TJsonValue v = Value(0);
    SkipBlanks();
    if (p_ != s_.size()) Fail("unexpected text after the document");
    return v;
  }

 private:
  // Lines count '\n' bytes, and columns count characters rather than bytes, because UTF-8
  // continuation bytes (10xxxxxx) do not advance the column. For example, after "é:" (bytes C3 A9
  // 3A) the column is 3.
  [[noreturn]] void Fail(const std::string& what) const {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < p_ && i < s_.size(); ++i) {
      if (s_[i] == '\n') {
        ++line;
        col = 1;
      } else if ((static_cast<unsigned char>(s_[i]) & 0xC0) != 0x80) {
        ++col;
      }
    }
    throw TJsonError{"line " + std::to_string(line) + ", column " + std::to_string(col) + ": " +
                     what};
  }

  // Only JSON's four blank characters are skipped; any other byte here reaches Value and fails
  // there.
  void SkipBlanks() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r'))
      ++p_;
  }

  // compare clamps the length to what remains, so a cut-off word such as "tru" at the end of the
  // text simply does not match.
  bool Literal(const char* word) {
    size_t n = std::char_traits<char>::length(word);
    if (s_.compare(p_, n, word) != 0) return false;
    p_ += n;
    return true;
  }

  // Callers skip blanks first. A trailing comma fails: in an object the next member name is
  // missing, and in an array ']' reaches Value as an unexpected character. Duplicate member names
  // are all kept, in order.
  TJsonValue Value(int depth) {
    if (depth > kMaxDepth) Fail("nesting deeper than 64 levels");
    if (p_ >= s_.size()) Fail("unexpected end of text, expected a value");
    TJsonValue v;
    char c = s_[p_];
    if (c == '{') {
      v.Kind = TJsonValue::jObject;
      ++p_;
      SkipBlanks();
      if (p_ < s_.size() && s_[p_] == '}') {
        ++p_;
        return v;
      }
      for (;;) {
        SkipBlanks();
        if (p_ >= s_.size() || s_[p_] != '"') Fail("expected a member name in quotes");
        std::string name = StringBody();
        SkipBlanks();
        if (p_ >= s_.size() || s_[p_] != ':') Fail("expected ':' after the member name");
        ++p_;
        SkipBlanks();
        v.Members.push_back(TJsonMember{std::move(name), Value(depth + 1)});
        SkipBlanks();
        if (p_ < s_.size() && s_[p_] == ',') {
          ++p_;
          continue;
        }
        if (p_ < s_.size() && s_[p_] == '}') {
          ++p_;
          return v;
        }
        Fail("expected ',' or '}'");
      }
    }
    if (c == '[') {
      v.Kind = TJsonValue::jArray;
      ++p_;
      SkipBlanks();
      if (p_ < s_.size() && s_[p_] == ']') {
        ++p_;
        return v;
      }
      for (;;) {
        SkipBlanks();
        v.Items.push_back(Value(depth + 1));
        SkipBlanks();
        if (p_ < s_.size() && s_[p_] == ',') {
          ++p_;
          continue;
        }
        if (p_ < s_.size() && s_[p_] == ']') {
          ++p_;
          return v;
        }
        Fail("expected ',' or ']'");
      }
    }
    if (c == '"') {
      v.Kind = TJsonValue::jString;
      v.Text = StringBody();
      return v;
    }
    if (Literal("true")) {
      v.Kind = TJsonValue::jBool;
      v.Bool = true;
      return v;
    }
    if (Literal("false")) {
      v.Kind = TJsonValue::jBool;
      return v;
    }
    // null keeps the default Kind, jNull.
    if (Literal("null")) return v;
    if (c == '-' || (c >= '0' && c <= '9')) {
      v.Kind = TJsonValue::jNumber;
      v.Text = Number();
      return v;
    }
    // A byte that cannot be printed is shown as '?' so that the message stays on one line.
    Fail(std::string("unexpected character '") + (c >= 0x20 && c < 0x7F ? std::string(1, c) : "?") +
         "'");
  }

  // Returns the number's source text unchanged, such as "-1.5e+3". A leading 0 stands alone, so in
  // "012" only "0" is read, and the '1' then fails in the caller.
  std::string Number() {
    size_t start = p_;
    auto digits = [&] {
      size_t d = p_;
      while (p_ < s_.size() && s_[p_] >= '0' && s_[p_] <= '9') ++p_;
      return p_ - d;
    };
    if (s_[p_] == '-') ++p_;
    if (p_ < s_.size() && s_[p_] == '0') {
      ++p_;
    } else if (digits() == 0) {
      Fail("expected digits");
    }
    if (p_ < s_.size() && s_[p_] == '.') {
      ++p_;
      if (digits() == 0) Fail("expected digits after '.'");
    }
    if (p_ < s_.size() && (s_[p_] == 'e' || s_[p_] == 'E')) {
      ++p_;
      if (p_ < s_.size() && (s_[p_] == '+' || s_[p_] == '-')) ++p_;
      if (digits() == 0) Fail("expected digits in the exponent");
    }
    return s_.substr(start, p_ - start);
  }

  // Example: "00e9" gives 0xE9. The length check comes first because p_ never passes the end.
  unsigned Hex4() {
    if (s_.size() - p_ < 4) Fail("expected four hexadecimal digits after \\u");
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      char c = s_[p_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else Fail("expected four hexadecimal digits after \\u");
    }
    return v;
  }


  // Length of the valid UTF-8 sequence at p_, or 0.
  size_t Utf8Length() const {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s_[k]); };
    unsigned char c = b(p_);
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || s_.size() - p_ < n) return 0;
    // All continuation bytes are checked before the range checks below, which read the second
    // byte.
    for (size_t k = 1; k < n; ++k)
      if ((b(p_ + k) & 0xC0) != 0x80) return 0;
    if (c == 0xE0 && b(p_ + 1) < 0xA0) return 0;   // overlong
    if (c == 0xED && b(p_ + 1) >= 0xA0) return 0;  // surrogate
    if (c == 0xF0 && b(p_ + 1) < 0x90) return 0;   // overlong
    if (c == 0xF4 && b(p_ + 1) >= 0x90) return 0;  // above U+10FFFF
    return n;
  }

  // p_ must be on the opening quote. The result is UTF-8: escapes are decoded and raw non-ASCII
  // bytes are copied once they form a valid sequence.
  std::string StringBody() {
    ++p_;  // the opening quote
    std::string out;
    for (;;) {
      if (p_ >= s_.size()) Fail("unterminated string");
      unsigned char c = static_cast<unsigned char>(s_[p_]);
      if (c == '"') {
        ++p_;
        return out;
      }
      if (c < 0x20) Fail("control character in a string (write it as an escape)");
      if (c == '\\') {
        ++p_;
        if (p_ >= s_.size()) Fail("unterminated string");
        char e = s_[p_++];
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': {
            uint32_t cp = Hex4();
            if (cp >= 0xD800 && cp < 0xDC00) {
              if (!Literal("\\u")) Fail("high surrogate without its low half");
              uint32_t lo = Hex4();
              if (lo < 0xDC00 || lo >= 0xE000) Fail("high surrogate without its low half");
              cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            } else if (cp >= 0xDC00 && cp < 0xE000) {
              Fail("low surrogate without its high half");
            }
            AppendUtf8(out, cp);
            break;
          }
          default:
            // Steps back so that the reported column points at the escape letter rather than past
            // it.
            --p_;
            Fail("unknown escape");
        }
        continue;
      }
      if (c < 0x80) {
        out += static_cast<char>(c);
        ++p_;
        continue;
      }
      size_t n = Utf8Length();
      if (n == 0) Fail("text is not valid UTF-8");
      out.append(s_, p_, n);
      p_ += n;
    }
  }

  // A reference, so the text must outlive the reader; ParseJson's local copy does.
  const std::string& s_;
  size_t p_ = 0;
};

}  // namespace

// Linear search where the first match wins. For non-objects Members is empty, so the result is
// nullptr.
const TJsonValue* TJsonValue::Find(const std::string& name) const {
  for (const auto& [n, v] : Members)
    if (n == name) return &v;
  return nullptr;
}

const char* TJsonValue::KindName() const {
  switch (Kind) {
    case jNull: return "null";
    case jBool: return "a boolean";
    case jNumber: return "a number";
    case jString: return "a string";
    case jArray: return "an array";
    case jObject: return "an object";
  }
  return "?";
}

// The copy keeps the text alive for the reader's reference while the mark is removed.
TJsonValue ParseJson(const std::string& text) {
  std::string body = text;
  if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);  // a byte order mark
  return TJsonReader(body).Document();
}

std::string JsonQuote(const std::string& s) {
  static const char* const kHex = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}
