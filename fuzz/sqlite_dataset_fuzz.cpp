// A hostile SQLite database file opened by TSQLiteDataSet on its table "t": the declared types
// and table-info rows become field definitions, the column texts field values, and a refused
// insert reads the stored CREATE statement for the constraint's text. Every step gives values
// or an EDatabaseError; nothing reads outside what the file gave.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "db/sqlite_dataset.h"
#include "rtl/exceptions.h"

namespace {

const std::string& FilePath() {
  static const std::string path = "/tmp/kuv-sqlite-fuzz-" + std::to_string(getpid()) + ".db";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::remove((FilePath() + "-journal").c_str());
  std::FILE* f = std::fopen(FilePath().c_str(), "wb");
  if (!f) __builtin_trap();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  TSQLiteDataSet set(nullptr);
  set.SetDatabaseName(FilePath());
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
