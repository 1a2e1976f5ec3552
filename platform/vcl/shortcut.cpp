/*
 * Converts between TShortCut words and their text names. KeyName gives a key's display name:
 * digits and letters as themselves, F1 to F12, then the fixed table, else empty. ShortCutToText
 * puts the modifiers before that name in the order Shift, Ctrl, Alt. TextToShortCut strips
 * "Modifier+" prefixes case-blindly, then reads the rest as one digit or letter, or finds a longer
 * name by trying every key code from 1 to 255 through KeyName.
 */
#include "vcl/shortcut.h"

#include "rtl/strings.h"

namespace {

struct TKeyName {
  Word key;
  const char* name;
};

const TKeyName kKeyNames[] = {
    {VK_BACK, "BkSp"},  {VK_TAB, "Tab"},     {VK_RETURN, "Enter"}, {VK_ESCAPE, "Esc"},
    {VK_SPACE, "Space"}, {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"},    {VK_END, "End"},
    {VK_HOME, "Home"},  {VK_LEFT, "Left"},   {VK_UP, "Up"},        {VK_RIGHT, "Right"},
    {VK_DOWN, "Down"},  {VK_INSERT, "Ins"},  {VK_DELETE, "Del"}};

String KeyName(Word key) {
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return String(1, static_cast<char>(key));
  // Covers only the twelve codes from VK_F1 up; for example VK_F1 + 4 gives "F5".
  if (key >= VK_F1 && key < VK_F1 + 12) return String("F").append(std::to_string(key - VK_F1 + 1));
  for (const TKeyName& k : kKeyNames)
    if (k.key == key) return k.name;
  return String();
}

bool SameText(const String& a, const char* b) {
  size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

TShortCut ShortCut(Word Key, TShiftState Shift) {
  // A key with any bit above the low byte would collide with the modifier flags, so it gives
  // scNone.
  if (Key & 0xFF00) return scNone;
  TShortCut result = Key;
  if (Shift.Contains(ssShift)) result |= scShift;
  if (Shift.Contains(ssCtrl)) result |= scCtrl;
  if (Shift.Contains(ssAlt)) result |= scAlt;
  return result;
}

void ShortCutToKey(TShortCut ShortCut, Word& Key, TShiftState& Shift) {
  // For example 16474 (0x405A) gives Key 0x5A ('Z') and only ssCtrl.
  Key = ShortCut & 0xFF;
  Shift = TShiftState();
  if (ShortCut & scShift) Shift.Include(ssShift);
  if (ShortCut & scCtrl) Shift.Include(ssCtrl);
  if (ShortCut & scAlt) Shift.Include(ssAlt);
}

String ShortCutToText(TShortCut ShortCut) {
  String name = KeyName(ShortCut & 0xFF);
  // A key with no name gives empty text even when modifier flags are set.
  if (name.empty()) return String();
  String prefix;
  if (ShortCut & scShift) prefix += "Shift+";
  if (ShortCut & scCtrl) prefix += "Ctrl+";
  if (ShortCut & scAlt) prefix += "Alt+";
  return prefix + name;
}

TShortCut TextToShortCut(const String& Text) {
  TShortCut modifiers = 0;
  String rest = Text;
  for (;;) {
    size_t plus = rest.find('+');
    // A lone "+" at the end is the key itself.
    if (plus == String::npos || plus + 1 == rest.size()) break;
    String part = rest.substr(0, plus);
    if (SameText(part, "Shift")) modifiers |= scShift;
    else if (SameText(part, "Ctrl")) modifiers |= scCtrl;
    else if (SameText(part, "Alt")) modifiers |= scAlt;
    else return scNone;
    rest = rest.substr(plus + 1);
  }
  // A single character is upper-cased first, so "ctrl+z" gives scCtrl | 'Z'.
  if (rest.size() == 1) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return modifiers | static_cast<TShortCut>(c);
  }
  for (Word key = 1; key < 256; ++key) {
    String name = KeyName(key);
    // Single-character names were handled above; for example "Shift+del" leaves "del", which
    // matches "Del" for VK_DELETE.
    if (!name.empty() && name.size() > 1 && SameText(rest, name.c_str())) return modifiers | key;
  }
  return scNone;
}
