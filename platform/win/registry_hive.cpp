/*
 * Converts one registry root between its in-memory tree and REGEDIT4 text. ParseRegistryHive runs
 * a HiveParser over the text line by line: a bracketed key line selects or creates the current key
 * through AddSubKey, and each value line after it is decoded and stored on that key with SetValue.
 * Any mismatch throws RegistryHiveError naming the line. FormatRegistryHive goes the other way,
 * writing each key's section recursively and choosing for each value the quoted, dword or hex form
 * that parses back to the same type and bytes. Both directions share the case-folding name rules
 * of the key methods, which keep subkeys sorted for binary search and values in first-write order.
 */
#include "win/registry_hive.h"

#include <algorithm>
#include <cstdio>

#include "rtl/little_endian.h"
#include "win/registry.h"

namespace {

// Upper-cases only ASCII a to z; every other byte, including bytes above 127, stays as it is, so
// names compare exactly outside the ASCII letters.
char FoldCase(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Orders names case-insensitively, byte by byte after folding ASCII letters.
bool RegistryNameLess(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned bytes, so bytes above 127 sort after all ASCII characters rather than
    // before them.
    const auto ca = static_cast<unsigned char>(FoldCase(a[i]));
    const auto cb = static_cast<unsigned char>(FoldCase(b[i]));
    if (ca != cb) return ca < cb;
  }
  // When one name is a prefix of the other, the shorter sorts first, so "ab" comes before "AbC".
  return a.size() < b.size();
}

// Maps one hex digit of either case to 0 to 15, or to -1 for anything else, which every caller
// turns into a Fail.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Walks the lines of a hive text and builds the tree.
class HiveParser {
 public:
  // The parser keeps views into text and rootName, so both must outlive Parse; root is filled in
  // place.
  HiveParser(std::string_view text, std::string_view rootName, RegistryKey& root)
      : text_(text), rootName_(rootName), root_(root) {}

  void Parse() {
    std::string_view line;
    // Blank lines before the header are skipped; the first non-blank line must be the header, and
    // trailing spaces or tabs after it are allowed.
    bool sawHeader = false;
    while (NextLine(line)) {
      if (!sawHeader) {
        if (line.empty()) continue;
        if (TrimRight(line) != "REGEDIT4")
          Fail("expected the header \"REGEDIT4\", found \"" + Shorten(line) + "\"");
        sawHeader = true;
        continue;
      }
      // Only the right side is trimmed, so an indented line reaches the final Fail; indented lines
      // are valid only as hex continuations, which ParseHexBytes reads itself.
      std::string_view trimmed = TrimRight(line);
      if (trimmed.empty() || trimmed.front() == ';') continue;
      if (trimmed.front() == '[') {
        ParseKeyLine(trimmed);
      } else if (trimmed.front() == '"' || trimmed.front() == '@') {
        ParseValueLine(trimmed);
      } else {
        Fail("expected a key in brackets or a value, found \"" + Shorten(trimmed) + "\"");
      }
    }
    // An empty text, or one made only of blank lines, is rejected here instead of being read as an
    // empty root.
    if (!sawHeader) Fail("expected the header \"REGEDIT4\", found the end of the file");
  }

 private:
  // Hands out the next line without its line break; false at the end of the text.
  bool NextLine(std::string_view& line) {
    // A last line without a line break is still returned, while a text ending in "\n" gives no
    // extra empty line because pos_ then equals the size.
    if (pos_ >= text_.size()) return false;
    const size_t end = text_.find('\n', pos_);
    const size_t stop = end == std::string_view::npos ? text_.size() : end;
    line = text_.substr(pos_, stop - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end == std::string_view::npos ? text_.size() : end + 1;
    // Continuation lines are counted too, so an error inside wrapped hex data names the line it
    // occurred on.
    ++lineNumber_;
    return true;
  }

  static std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  }
  static std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    return s;
  }
  static std::string Shorten(std::string_view s) {
    return s.size() > 60 ? std::string(s.substr(0, 60)) + "..." : std::string(s);
  }

  // Every parse error leaves through here; keys and values stored in root before the failing line
  // stay there.
  [[noreturn]] void Fail(const std::string& what) const {
    throw RegistryHiveError("line " + std::to_string(lineNumber_) + ": " + what);
  }

  void ParseKeyLine(std::string_view line) {
    if (line.back() != ']') Fail("expected \"]\" at the end of the key line");
    std::string_view path = line.substr(1, line.size() - 2);
    if (!path.empty() && path.front() == '-')
      Fail("key deletions belong to import scripts, not to a hive");
    // The path must be rootName itself or rootName followed by "\": "hkey_current_user\Software"
    // passes for "HKEY_CURRENT_USER", while "HKEY_CURRENT_USERS" fails on the character after the
    // root name.
    if (path.size() < rootName_.size() ||
        !RegistryNamesEqual(path.substr(0, rootName_.size()), rootName_) ||
        (path.size() > rootName_.size() && path[rootName_.size()] != '\\'))
      Fail("expected a key below " + std::string(rootName_) + ", found \"" + Shorten(path) + "\"");
    std::vector<std::string> names;
    // "HKEY_CURRENT_USER\Software\App" gives the names Software and App; "HKEY_CURRENT_USER\"
    // splits into no names and fails; "HKEY_CURRENT_USER" alone keeps names empty and selects the
    // root.
    if (path.size() > rootName_.size() &&
        (!SplitRegistryPath(path.substr(rootName_.size() + 1), names) || names.empty()))
      Fail("empty key name in \"" + Shorten(path) + "\"");
    current_ = &root_;
    // Each section walks from the root, and AddSubKey reuses existing keys, so two sections naming
    // one key in different case fill the same key.
    for (const std::string& name : names) current_ = current_->AddSubKey(name);
  }

  // Reads a quoted string starting at s[0] == '"'; leaves s after the closing quote.
  std::string ParseQuoted(std::string_view& s) {
    std::string out;
    size_t i = 1;
    for (;; ++i) {
      if (i >= s.size()) Fail("expected a closing quote");
      const char c = s[i];
      if (c == '"') break;
      if (c == '\\') {
        if (i + 1 >= s.size() || (s[i + 1] != '\\' && s[i + 1] != '"'))
          Fail("expected \\\\ or \\\" after a backslash in a quoted string");
        out += s[++i];
      } else {
        out += c;
      }
    }
    s.remove_prefix(i + 1);
    return out;
  }

  void ParseValueLine(std::string_view line) {
    if (current_ == nullptr) Fail("value before the first key");
    std::string name;
    if (line.front() == '@') {
      line.remove_prefix(1);
    } else {
      name = ParseQuoted(line);
    }
    line = TrimLeft(line);
    if (line.empty() || line.front() != '=') Fail("expected \"=\" after the value name");
    line = TrimLeft(line.substr(1));
    if (line.empty()) Fail("expected data after \"=\"");
    if (line.front() == '-') Fail("value deletions belong to import scripts, not to a hive");
    if (line.front() == '"') {
      std::string data = ParseQuoted(line);
      if (!TrimLeft(line).empty()) Fail("unexpected text after the closing quote");
      // The terminating zero is added so the data holds the string with its zero; FormatValue
      // strips it again when writing.
      data += '\0';
      current_->SetValue(name, REG_SZ, std::move(data));
      return;
    }
    // "dword:0000002a" gives v = 42, stored little-endian as the bytes 2a 00 00 00; a shorter form
    // such as "dword:2a" gives the same value.
    if (line.substr(0, 6) == "dword:") {
      std::string_view digits = line.substr(6);
      if (digits.empty() || digits.size() > 8) Fail("expected 1 to 8 hexadecimal digits after dword:");
      DWORD v = 0;
      for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0) Fail("expected hexadecimal digits after dword:");
        v = (v << 4) | static_cast<DWORD>(d);
      }
      std::string data(4, '\0');
      for (int b = 0; b < 4; ++b) data[b] = static_cast<char>((v >> (8 * b)) & 0xFF);
      current_->SetValue(name, REG_DWORD, std::move(data));
      return;
    }
    if (line.substr(0, 3) == "hex") {
      DWORD type = REG_BINARY;
      line.remove_prefix(3);
      if (!line.empty() && line.front() == '(') {
        const size_t close = line.find(')');
        // close == 1 is an empty "hex()", and close > 9 means more than eight digits, which would
        // not fit in a DWORD.
        if (close == std::string_view::npos || close == 1 || close > 9)
          Fail("expected a hexadecimal type number in hex(...)");
        type = 0;
        // "hex(7):61,00,00" gives type 7 with the bytes 61 00 00; plain "hex:" keeps REG_BINARY.
        for (char c : line.substr(1, close - 1)) {
          const int d = HexDigit(c);
          if (d < 0) Fail("expected a hexadecimal type number in hex(...)");
          type = (type << 4) | static_cast<DWORD>(d);
        }
        line.remove_prefix(close + 1);
      }
      if (line.empty() || line.front() != ':') Fail("expected \":\" after hex");
      line.remove_prefix(1);
      current_->SetValue(name, type, ParseHexBytes(line));
      return;
    }
    Fail("expected a quoted string, dword: or hex data, found \"" + Shorten(line) + "\"");
  }

  // Reads comma-separated byte pairs, following continuation lines that end in "\".
  std::string ParseHexBytes(std::string_view line) {
    std::string out;
    for (;;) {
      // Each line, continuation lines with their indent included, is trimmed on both sides before
      // its bytes are read.
      line = TrimRight(TrimLeft(line));
      bool continued = false;
      if (!line.empty() && line.back() == '\\') {
        continued = true;
        line.remove_suffix(1);
      }
      size_t i = 0;
      while (i < line.size()) {
        if (i + 2 > line.size()) Fail("expected two hexadecimal digits per byte");
        const int hi = HexDigit(line[i]);
        const int lo = HexDigit(line[i + 1]);
        if (hi < 0 || lo < 0) Fail("expected two hexadecimal digits per byte");
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        // A comma is also accepted after the last pair, which is how a wrapped line ends before
        // its backslash ("01,02,\"); "hex:" with nothing after it gives empty data.
        if (i < line.size()) {
          if (line[i] != ',') Fail("expected \",\" between bytes");
          ++i;
        }
      }
      if (!continued) break;
      if (!NextLine(line)) Fail("expected a continuation line after \"\\\"");
    }
    return out;
  }

  std::string_view text_;
  std::string_view rootName_;
  RegistryKey& root_;
  // The key selected by the latest section line; it stays null until the first section, which
  // makes a value line before it fail.
  RegistryKey* current_ = nullptr;
  size_t pos_ = 0;
  size_t lineNumber_ = 0;
};

// Escapes exactly the two characters ParseQuoted unescapes, so any text without line breaks reads
// back unchanged.
std::string QuoteName(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// A string value can be written in quotes when it is text with exactly one terminating
// zero and no line breaks; anything else is written as hex(1) so that it reads back the same.
bool IsPlainString(const std::string& data) {
  // "ab\0" is plain; "a\0b\0" and "" are not and are written as hex(1), which reads back as type 1
  // with the same bytes; line breaks are refused because NextLine would split the value.
  if (data.empty() || data.back() != '\0') return false;
  for (size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] == '\0' || data[i] == '\r' || data[i] == '\n') return false;
  }
  return true;
}

void AppendHex(std::string& out, const std::string& data, size_t prefixLength) {
  static const char digits[] = "0123456789abcdef";
  // column starts at the length of the text already on the line (name, "=", hex prefix), so the
  // first line wraps at the same width as the later ones.
  size_t column = prefixLength;
  for (size_t i = 0; i < data.size(); ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    out += digits[b >> 4];
    out += digits[b & 15];
    column += 2;
    if (i + 1 < data.size()) {
      out += ',';
      ++column;
      if (column > 76) {  // wrap as the platform's export does
        // The comma stays before the backslash and the next line opens with two spaces, which
        // ParseHexBytes trims; no wrap follows the last byte, so a value never ends in a
        // backslash.
        out += "\\\r\n  ";
        column = 2;
      }
    }
  }
}

void FormatValue(std::string& out, const RegistryValue& v) {
  // Where this value's line begins, so AppendHex can work out its starting column.
  const size_t start = out.size();
  out += v.Name.empty() ? std::string("@") : QuoteName(v.Name);
  out += '=';
  if ((v.Type == REG_SZ) && IsPlainString(v.Data)) {
    out += QuoteName(std::string_view(v.Data).substr(0, v.Data.size() - 1));
  } else if (v.Type == REG_DWORD && v.Data.size() == 4) {
    // Read little-endian, the inverse of the parser's byte order; %08x writes 42 as 0000002a.
    const DWORD x = le::LoadU32(v.Data.data());
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<unsigned>(x));
    out += buf;
  } else {
    if (v.Type == REG_BINARY) {
      out += "hex:";
    } else {
      char buf[24];
      // Every other type, REG_EXPAND_SZ and REG_MULTI_SZ included, carries its number in hex: 7
      // becomes hex(7) and 11 becomes hex(b).
      std::snprintf(buf, sizeof buf, "hex(%x):", static_cast<unsigned>(v.Type));
      out += buf;
    }
    AppendHex(out, v.Data, out.size() - start);
  }
  out += "\r\n";
}

void FormatKey(std::string& out, const RegistryKey& key, const std::string& path, bool writeSection) {
  if (writeSection) {
    out += "[" + path + "]\r\n";
    for (const RegistryValue& v : key.Values) FormatValue(out, v);
    out += "\r\n";
  }
  // Subkeys follow their parent's section in SubKeys order, which is sorted, so the output is
  // depth first and the same for the same tree.
  for (const auto& sub : key.SubKeys) FormatKey(out, *sub, path + "\\" + sub->Name, true);
}

}  // namespace

bool RegistryNamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

RegistryKey* RegistryKey::FindSubKey(std::string_view name) const {
  // The binary search relies on SubKeys being sorted by RegistryNameLess; lower_bound lands on the
  // first name not less than name, which is the match if there is one.
  auto it = std::lower_bound(SubKeys.begin(), SubKeys.end(), name,
                             [](const std::unique_ptr<RegistryKey>& k, std::string_view n) {
                               return RegistryNameLess(k->Name, n);
                             });
  if (it != SubKeys.end() && RegistryNamesEqual((*it)->Name, name)) return it->get();
  return nullptr;
}

RegistryKey* RegistryKey::AddSubKey(std::string_view name, bool* created) {
  auto it = std::lower_bound(SubKeys.begin(), SubKeys.end(), name,
                             [](const std::unique_ptr<RegistryKey>& k, std::string_view n) {
                               return RegistryNameLess(k->Name, n);
                             });
  if (it != SubKeys.end() && RegistryNamesEqual((*it)->Name, name)) {
    if (created) *created = false;
    return it->get();
  }
  auto key = std::make_unique<RegistryKey>();
  key->Name = std::string(name);
  if (created) *created = true;
  // Inserting at the lower_bound position keeps the order FindSubKey needs; an existing key keeps
  // the spelling it was first created with.
  return SubKeys.insert(it, std::move(key))->get();
}

bool RegistryKey::RemoveSubKey(std::string_view name) {
  for (auto it = SubKeys.begin(); it != SubKeys.end(); ++it) {
    if (RegistryNamesEqual((*it)->Name, name)) {
      // Erasing in place keeps the remaining subkeys sorted, and destroying the unique_ptr frees
      // the whole subtree below the key.
      SubKeys.erase(it);
      return true;
    }
  }
  return false;
}

RegistryValue* RegistryKey::FindValue(std::string_view name) {
  for (RegistryValue& v : Values) {
    if (RegistryNamesEqual(v.Name, name)) return &v;
  }
  return nullptr;
}

const RegistryValue* RegistryKey::FindValue(std::string_view name) const {
  for (const RegistryValue& v : Values) {
    if (RegistryNamesEqual(v.Name, name)) return &v;
  }
  return nullptr;
}

void RegistryKey::SetValue(std::string_view name, DWORD type, std::string data) {
  // An existing value keeps its position and its first spelling; only type and data change, which
  // preserves first-write order.
  if (RegistryValue* v = FindValue(name)) {
    v->Type = type;
    v->Data = std::move(data);
    return;
  }
  Values.push_back(RegistryValue{std::string(name), type, std::move(data)});
}

bool RegistryKey::RemoveValue(std::string_view name) {
  for (auto it = Values.begin(); it != Values.end(); ++it) {
    if (RegistryNamesEqual(it->Name, name)) {
      Values.erase(it);
      return true;
    }
  }
  return false;
}

bool SplitRegistryPath(std::string_view path, std::vector<std::string>& names) {
  names.clear();
  if (path.empty()) return true;
  if (path.front() == '\\') return false;
  // Only one trailing "\" is dropped: "A\B\" gives A and B, while "A\B\\" still ends in an empty
  // name and fails, as does "A\\B".
  if (path.back() == '\\') path.remove_suffix(1);
  size_t start = 0;
  for (;;) {
    const size_t end = path.find('\\', start);
    const std::string_view name = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (name.empty()) return false;
    names.emplace_back(name);
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

void ParseRegistryHive(std::string_view text, std::string_view rootName, RegistryKey& root) {
  HiveParser(text, rootName, root).Parse();
}

std::string FormatRegistryHive(const RegistryKey& root, std::string_view rootName) {
  // The header and its blank line are written even for an empty root, so an empty tree reads back
  // without error.
  std::string out = "REGEDIT4\r\n\r\n";
  // The root's own section appears only when it holds values; its subkeys are written either way.
  FormatKey(out, root, std::string(rootName), !root.Values.empty());
  return out;
}
