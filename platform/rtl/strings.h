// String lists: the abstract TStrings that published list properties are typed with, and
// TStringList, its concrete, optionally sorted implementation.
//
// Lookups (IndexOf, IndexOfName, Values, Find, sorting) compare without regard to case under
// the user's locale, as the platform's string lists do (AnsiCompareText), unless
// CaseSensitive is set.
#pragma once

#include <vector>

#include "rtl/object.h"
#include "rtl/types.h"

class TStream;

// A list of strings, each with an associated object pointer that the list does not own.
class TStrings : public TObject {
 public:
  // Class references, so that properties of list type can be told from other objects.
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }
  TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;
  ~TStrings() override = default;

  // The primitives descendants implement.
  virtual int Count() const = 0;
  virtual String Get(int index) const = 0;
  virtual TObject* GetObject(int index) const;
  virtual void Put(int index, const String& s);
  virtual void PutObject(int index, TObject* object);
  virtual void Insert(int index, const String& s) = 0;
  virtual void Delete(int index) = 0;
  virtual void Clear() = 0;

  // Appends s (or, in a sorted list, inserts it in order); returns its index.
  virtual int Add(const String& s);
  virtual int AddObject(const String& s, TObject* object);
  void Append(const String& s) { Add(s); }
  virtual void AddStrings(const TStrings& strings);
  void InsertObject(int index, const String& s, TObject* object);
  virtual void Exchange(int index1, int index2);
  virtual void Move(int curIndex, int newIndex);
  // Same count and the same strings in order, compared exactly.
  bool Equals(const TStrings& other) const;

  // The first index of s (compared as the list compares), or -1.
  virtual int IndexOf(const String& s) const;
  // The first index of a "Name=Value" line whose name is name, or -1.
  int IndexOfName(const String& name) const;
  int IndexOfObject(const TObject* object) const;

  String Strings(int index) const { return Get(index); }
  void SetStrings(int index, const String& s) { Put(index, s); }
  String operator[](int index) const { return Get(index); }
  TObject* Objects(int index) const { return GetObject(index); }
  void SetObjects(int index, TObject* object) { PutObject(index, object); }

  // Name=Value lines: the part before the first '=' ("" when the line has none).
  String Names(int index) const;
  // The value of the first line named name ("" when there is none).
  String Values(const String& name) const;
  // Sets the value of the line named name, adding "name=value" when there is none; an empty
  // value deletes the line.
  void SetValue(const String& name, const String& value);
  String ValueFromIndex(int index) const;

  // Every line followed by CR LF.
  virtual String Text() const;
  // Splits at CR LF, CR or LF; a final line break adds no empty line.
  virtual void SetText(const String& text);
  // The lines separated by commas; a line with a space, a control character, a quote or a
  // comma is double-quoted with inner quotes doubled. A single empty line gives "".
  String CommaText() const;
  // Parses the comma form: quoted items or items ending at a comma or a blank.
  void SetCommaText(const String& text);

  // Nests; listeners hear one change when the outermost EndUpdate runs.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }

  // Replaces the contents with a copy of source's strings and objects.
  void Assign(const TStrings& source) { AssignFrom(source); }
  virtual void AssignFrom(const TStrings& source);

  void LoadFromStream(TStream* stream);
  void SaveToStream(TStream* stream) const;
  void LoadFromFile(const String& fileName);
  void SaveToFile(const String& fileName) const;

  // How the list compares two strings: AnsiCompareText, or AnsiCompareStr when
  // CaseSensitive.
  virtual int CompareStrings(const String& a, const String& b) const;
  bool CaseSensitive() const { return caseSensitive_; }
  virtual void SetCaseSensitive(bool value) { caseSensitive_ = value; }

 protected:
  // Called with true when the first BeginUpdate starts and false when the last one ends.
  virtual void SetUpdateState(bool updating);
  // Replaces the text of one line for SetValue; a sorted list moves it to its place.
  virtual void ReplaceLine(int index, const String& s);
  [[noreturn]] static void Error(const char* format, int index);

 private:
  int updateCount_ = 0;
  bool caseSensitive_ = false;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;
using TStringListSortCompare = int (*)(TStringList* list, int index1, int index2);

// The concrete string list: optionally kept sorted, with a policy for duplicates in a sorted
// list and OnChanging/OnChange around every modification.
class TStringList : public TStrings {
 public:
  static TClass StaticClass();
  TClass ClassType() const override { return StaticClass(); }
  TStringList() = default;
  ~TStringList() override;

  int Count() const override { return static_cast<int>(items_.size()); }
  String Get(int index) const override;
  TObject* GetObject(int index) const override;
  void Put(int index, const String& s) override;
  void PutObject(int index, TObject* object) override;
  void Insert(int index, const String& s) override;
  void Delete(int index) override;
  void Clear() override;
  int Add(const String& s) override;
  int AddObject(const String& s, TObject* object) override;
  void Exchange(int index1, int index2) override;
  int IndexOf(const String& s) const override;
  void SetCaseSensitive(bool value) override;

  // Binary search of a sorted list: true when s is present, index is where it is or would
  // be inserted.
  virtual bool Find(const String& s, int& index) const;
  virtual void Sort();
  virtual void CustomSort(TStringListSortCompare compare);

  bool Sorted() const { return sorted_; }
  void SetSorted(bool value);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates value) { duplicates_ = value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool updating) override;
  void ReplaceLine(int index, const String& s) override;
  virtual void Changed();
  virtual void Changing();
  void InsertItem(int index, const String& s, TObject* object);

 private:
  struct Item {
    String text;
    TObject* object;
  };
  void CheckIndex(int index) const;
  void ExchangeItems(int index1, int index2);
  void QuickSort(int lo, int hi, TStringListSortCompare compare);

  std::vector<Item> items_;
  bool sorted_ = false;
  TDuplicates duplicates_ = dupIgnore;
};
