// A hostile SQLite database file opened by TSQLiteDataSet on its table "t": the declared types
// and table-info rows become field definitions, the column texts field values, and a refused
// insert reads the stored CREATE statement for the constraint's text. Every step gives values
// or an EDatabaseError; nothing reads outside what the file gave.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "db/sqlite_dataset.h"
#include "rtl/exceptions.h"
#include "scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = WriteScratchFile(".db", data, size);
  std::remove((path + "-journal").c_str());
  TSQLiteDataSet set(nullptr);
  set.SetDatabaseName(path);
  set.SetTableName("t");
  set.SetBusyTimeout(0);
  try {
    set.Open();
    size_t seen = 0;
    for (set.First(); !set.Eof() && seen < 1000; set.Next(), ++seen)
      for (int i = 0; i < set.FieldCount(); ++i) set.Fields()[i]->AsString();
    // A row of nulls: constraint failures name their column and read the CHECK's text.
    std::vector<Variant> nulls(static_cast<size_t>(set.FieldCount()));
    set.AppendRecord(nulls);
  } catch (const Exception&) {
  }
  return 0;
}
