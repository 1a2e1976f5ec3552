/*
 * TStrings builds its list operations, Text and CommaText, name=value lines and stream and file
 * I/O on a few primitives (Get, Count, Insert, Delete, GetObject, PutObject, Clear), which
 * TStringList implements on a vector of text and object items. BeginUpdate and EndUpdate nest a
 * counter, and SetUpdateState runs on the first begin and the last end; TStringList turns it into
 * OnChanging and OnChange, and its per-edit notifications stay silent while the counter is
 * nonzero. A sorted TStringList keeps its items in CompareStrings order, finds them by binary
 * search in Find, and lets Duplicates decide what adding an equal text does.
 */
#include "rtl/strings.h"

#include <typeinfo>
#include <utility>

#include "rtl/classes.h"
#include "rtl/exceptions.h"
#include "rtl/sysutils.h"

// Like every class reference, these live for the process.
TClass TStrings::StaticClass() {
  static const TClassInfo* const info = new TClassInfo("TStrings", TObject::StaticClass(), typeid(TStrings));
  return info;
}

TClass TStringList::StaticClass() {
  static const TClassInfo* const info = new TClassInfo("TStringList", TStrings::StaticClass(), typeid(TStringList));
  return info;
}

// TStrings

void TStrings::Error(const char* format, int index) {
  // format carries a %d that receives index.
  throw EStringListError(::Format(format, {index}));
}

// The base class holds no objects: GetObject gives nil and PutObject ignores the object.
TObject* TStrings::GetObject(int) const { return nullptr; }

// Replaces by delete and insert, keeping the line's object, inside one update so that the pair
// notifies once.
void TStrings::Put(int index, const String& s) {
  TObject* object = GetObject(index);
  BeginUpdate();
  Delete(index);
  InsertObject(index, s, object);
  EndUpdate();
}

void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const String& s) {
  int index = Count();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const String& s, TObject* object) {
  int index = Add(s);
  PutObject(index, object);
  return index;
}

void TStrings::AddStrings(const TStrings& strings) {
  BeginUpdate();
  // Copies the source's object pointers along with the texts.
  for (int i = 0; i < strings.Count(); ++i) AddObject(strings.Get(i), strings.GetObject(i));
  EndUpdate();
}

void TStrings::InsertObject(int index, const String& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

void TStrings::Exchange(int index1, int index2) {
  BeginUpdate();
  String s = Get(index1);
  TObject* object = GetObject(index1);
  Put(index1, Get(index2));
  PutObject(index1, GetObject(index2));
  Put(index2, s);
  PutObject(index2, object);
  EndUpdate();
}

// newIndex is counted in the list after the removal: Move(0, 2) on [a, b, c] gives [b, c, a].
void TStrings::Move(int curIndex, int newIndex) {
  if (curIndex == newIndex) return;
  BeginUpdate();
  String s = Get(curIndex);
  TObject* object = GetObject(curIndex);
  Delete(curIndex);
  InsertObject(newIndex, s, object);
  EndUpdate();
}

bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count()) return false;
  for (int i = 0; i < Count(); ++i)
    if (Get(i) != other.Get(i)) return false;
  return true;
}

// Matches through CompareStrings, so case matters only when the list is case-sensitive.
int TStrings::IndexOf(const String& s) const {
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Get(i), s) == 0) return i;
  return -1;
}

int TStrings::IndexOfName(const String& name) const {
  for (int i = 0; i < Count(); ++i) {
    String line = Get(i);
    // A line splits at its first '=': "a=b=c" has the name "a" and the value "b=c".
    size_t eq = line.find('=');
    if (eq != String::npos && CompareStrings(line.substr(0, eq), name) == 0) return i;
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (GetObject(i) == object) return i;
  return -1;
}

String TStrings::Names(int index) const {
  String line = Get(index);
  size_t eq = line.find('=');
  return eq == String::npos ? String() : line.substr(0, eq);
}

String TStrings::ValueFromIndex(int index) const {
  String line = Get(index);
  size_t eq = line.find('=');
  return eq == String::npos ? String() : line.substr(eq + 1);
}

String TStrings::Values(const String& name) const {
  int index = IndexOfName(name);
  return index < 0 ? String() : ValueFromIndex(index);
}

// An empty value deletes the named line; a changed line goes through ReplaceLine so that a sorted
// list can re-place it.
void TStrings::SetValue(const String& name, const String& value) {
  int index = IndexOfName(name);
  if (!value.empty()) {
    // A new line is added whole, so that a sorted list places it by its full text.
    if (index < 0)
      Add(name + "=" + value);
    else
      ReplaceLine(index, name + "=" + value);
  } else if (index >= 0) {
    Delete(index);
  }
}

void TStrings::ReplaceLine(int index, const String& s) { Put(index, s); }

// Every line, the last one included, ends in CR LF; an empty list gives "".
String TStrings::Text() const {
  String result;
  for (int i = 0; i < Count(); ++i) {
    result += Get(i);
    result += "\r\n";
  }
  return result;
}

// Lines break at CR, LF or CR LF, and a break at the end adds no empty line; "\n\r" counts as two
// breaks and gives two empty lines.
void TStrings::SetText(const String& text) {
  BeginUpdate();
  Clear();
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n') ++i;
    Add(text.substr(start, i - start));
    if (i < text.size() && text[i] == '\r') ++i;
    if (i < text.size() && text[i] == '\n') ++i;
  }
  EndUpdate();
}

// Items with control characters, spaces, quotes or commas need quotes to survive SetCommaText.
static bool NeedsCommaQuotes(const String& s) {
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ' || c == '"' || c == ',') return true;
  }
  return false;
}

static String DoubleQuoted(const String& s) {
  String r = "\"";
  for (char c : s) {
    r += c;
    if (c == '"') r += '"';
  }
  return r + "\"";
}

String TStrings::CommaText() const {
  int n = Count();
  // A lone empty item is written as "" so that it does not read back as an empty list.
  if (n == 1 && Get(0).empty()) return "\"\"";
  String result;
  for (int i = 0; i < n; ++i) {
    String s = Get(i);
    if (i > 0) result += ',';
    result += NeedsCommaQuotes(s) ? DoubleQuoted(s) : s;
  }
  return result;
}

// Blanks are the characters 1 to 32; they separate items as commas do. For example, text a, "b
// ""c""" ,d reads as the three items a, b "c" and d.
void TStrings::SetCommaText(const String& text) {
  auto blank = [&](size_t i) {
    return i < text.size() && static_cast<unsigned char>(text[i]) >= 1 &&
           static_cast<unsigned char>(text[i]) <= ' ';
  };
  BeginUpdate();
  Clear();
  size_t i = 0;
  while (blank(i)) ++i;
  while (i < text.size()) {
    String item;
    if (text[i] == '"') {
      // A quoted item: doubled quotes stand for one; an unclosed quote runs to the end.
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      size_t start = i;
      while (i < text.size() && static_cast<unsigned char>(text[i]) > ' ' && text[i] != ',') ++i;
      item = text.substr(start, i - start);
    }
    Add(item);
    while (blank(i)) ++i;
    if (i < text.size() && text[i] == ',') {
      do ++i;
      while (blank(i));
    }
  }
  EndUpdate();
}

// SetUpdateState(true) runs before the count rises, so a list's Changing still sees a count of
// zero and notifies.
void TStrings::BeginUpdate() {
  if (updateCount_ == 0) SetUpdateState(true);
  ++updateCount_;
}

void TStrings::EndUpdate() {
  if (updateCount_ == 0) return;
  // An EndUpdate without a matching BeginUpdate is ignored; the count drops to zero before
  // SetUpdateState(false), so Changed can notify.
  if (--updateCount_ == 0) SetUpdateState(false);
}

void TStrings::SetUpdateState(bool) {}

// Assigning a list to itself would clear it before copying, so it is skipped.
void TStrings::AssignFrom(const TStrings& source) {
  if (&source == this) return;
  BeginUpdate();
  Clear();
  AddStrings(source);
  EndUpdate();
}

// Reads from the stream's current position to its end.
void TStrings::LoadFromStream(TStream* stream) {
  int64_t size = stream->Size() - stream->Position();
  String text(static_cast<size_t>(size > 0 ? size : 0), '\0');
  if (!text.empty()) stream->ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  SetText(text);
}

void TStrings::SaveToStream(TStream* stream) const {
  String text = Text();
  stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

void TStrings::LoadFromFile(const String& fileName) {
  TFileStream stream(fileName, fmOpenRead);
  LoadFromStream(&stream);
}

void TStrings::SaveToFile(const String& fileName) const {
  TFileStream stream(fileName, fmCreate);
  SaveToStream(&stream);
}

// AnsiCompareText is the case-insensitive comparison; IndexOf, IndexOfName, Find and the sort all
// depend on this choice.
int TStrings::CompareStrings(const String& a, const String& b) const {
  return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// TStringList

TStringList::~TStringList() {
  // The handlers are dropped first, so none is called while the list is torn down.
  OnChange = nullptr;
  OnChanging = nullptr;
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) Error("List index out of bounds (%d)", index);
}

// Silent during an update; BeginUpdate and EndUpdate notify once for the whole batch instead.
void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::SetUpdateState(bool updating) {
  if (updating)
    Changing();
  else
    Changed();
}

String TStringList::Get(int index) const {
  CheckIndex(index);
  return items_[index].text;
}

TObject* TStringList::GetObject(int index) const {
  CheckIndex(index);
  return items_[index].object;
}

// A sorted list refuses direct replacement, since the new text could break the order; ReplaceLine
// moves the line instead.
void TStringList::Put(int index, const String& s) {
  if (sorted_) Error("Operation not allowed on sorted string list", 0);
  CheckIndex(index);
  Changing();
  items_[index].text = s;
  Changed();
}

void TStringList::PutObject(int index, TObject* object) {
  CheckIndex(index);
  Changing();
  items_[index].object = object;
  Changed();
}

// Whether Find reports a match does not matter here: its index is where s belongs in the order,
// and the item with its object goes there.
void TStringList::ReplaceLine(int index, const String& s) {
  if (!sorted_) {
    Put(index, s);
    return;
  }
  // A sorted list takes the new text out and back in at its place in the order.
  CheckIndex(index);
  Changing();
  Item item{s, items_[index].object};
  items_.erase(items_.begin() + index);
  int at = 0;
  Find(s, at);
  items_.insert(items_.begin() + at, std::move(item));
  Changed();
}

// Checks nothing; the index has been validated or computed by Find before this is called.
void TStringList::InsertItem(int index, const String& s, TObject* object) {
  Changing();
  items_.insert(items_.begin() + index, Item{s, object});
  Changed();
}

void TStringList::Insert(int index, const String& s) {
  if (sorted_) Error("Operation not allowed on sorted string list", 0);
  // Index may equal Count, which appends.
  if (index < 0 || index > Count()) Error("List index out of bounds (%d)", index);
  InsertItem(index, s, nullptr);
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list notifies nothing.
  if (items_.empty()) return;
  Changing();
  items_.clear();
  Changed();
}

int TStringList::Add(const String& s) { return AddObject(s, nullptr); }

// Unsorted, the item goes at the end. Sorted, Find gives its place; with dupAccept an equal text
// goes before the equal ones, so adding "b" to [a, b, b, c] inserts at index 1.
int TStringList::AddObject(const String& s, TObject* object) {
  int index = Count();
  if (sorted_ && Find(s, index)) {
    // A duplicate in a sorted list: ignoring it keeps the first item and its object.
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) Error("Duplicates not allowed", 0);
  }
  InsertItem(index, s, object);
  return index;
}

// No index checks and no notifications; QuickSort calls this many times within one Changing and
// Changed pair.
void TStringList::ExchangeItems(int index1, int index2) {
  std::swap(items_[index1], items_[index2]);
}

void TStringList::Exchange(int index1, int index2) {
  CheckIndex(index1);
  CheckIndex(index2);
  Changing();
  ExchangeItems(index1, index2);
  Changed();
}

// Binary search on a list sorted by CompareStrings; index receives the match or the insertion
// point. In [a, c, e], "d" gives 2 and false; "c" gives 1 and true.
bool TStringList::Find(const String& s, int& index) const {
  bool found = false;
  int lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    int c = CompareStrings(items_[mid].text, s);
    if (c < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
      if (c == 0) {
        found = true;
        // Without duplicates the first match is the only one; keep it.
        if (duplicates_ != dupAccept) lo = mid;
      }
    }
  }
  index = lo;
  return found;
}

int TStringList::IndexOf(const String& s) const {
  // Only a sorted list can use the binary search; otherwise each line is compared in turn.
  if (!sorted_) return TStrings::IndexOf(s);
  int index = -1;
  return Find(s, index) ? index : -1;
}

// Hoare partition around the item at p. The comparer works on indices, so p follows the pivot item
// whenever a swap moves it. The left part is sorted by recursion, and the loop then continues on
// the right part.
void TStringList::QuickSort(int lo, int hi, TStringListSortCompare compare) {
  while (lo < hi) {
    int i = lo, j = hi, p = (lo + hi) / 2;
    do {
      while (compare(this, i, p) < 0) ++i;
      while (compare(this, j, p) > 0) --j;
      if (i <= j) {
        if (i != j) ExchangeItems(i, j);
        if (p == i)
          p = j;
        else if (p == j)
          p = i;
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j) QuickSort(lo, j, compare);
    lo = i;
  }
}

void TStringList::CustomSort(TStringListSortCompare compare) {
  // A sorted list is already in order and must keep it, so a custom order is not applied.
  if (sorted_ || Count() <= 1) return;
  Changing();
  QuickSort(0, Count() - 1, compare);
  Changed();
}

static int CompareListItems(TStringList* list, int index1, int index2) {
  return list->CompareStrings(list->Get(index1), list->Get(index2));
}

void TStringList::Sort() { CustomSort(CompareListItems); }

void TStringList::SetSorted(bool value) {
  if (sorted_ == value) return;
  // Sorts while sorted_ is still false, because CustomSort does nothing on a sorted list; turning
  // sorting off keeps the current order.
  if (value) Sort();
  sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == CaseSensitive()) return;
  TStrings::SetCaseSensitive(value);
  if (sorted_) {
    // The order depends on the comparison, so the list is sorted again; sorted_ is cleared for the
    // moment so that CustomSort runs.
    sorted_ = false;
    Sort();
    sorted_ = true;
  }
}
