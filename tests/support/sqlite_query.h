// What another connection reads from a SQLite file: the rows of a statement, "|" between
// values (NULL for a null), RowEnd after each row. Statements without rows give "".
#pragma once

#include <sqlite3.h>

#include <string>

inline std::string QuerySQLiteFile(const std::string& File, const std::string& Sql, const char* RowEnd = "\n") {
  sqlite3* db = nullptr;
  sqlite3_open(File.c_str(), &db);
  struct Out {
    std::string text;
    const char* rowEnd;
  } out{std::string(), RowEnd};
  sqlite3_exec(
      db, Sql.c_str(),
      [](void* p, int n, char** values, char**) {
        auto* o = static_cast<Out*>(p);
        for (int i = 0; i < n; ++i) o->text += std::string(i ? "|" : "") + (values[i] ? values[i] : "NULL");
        o->text += o->rowEnd;
        return 0;
      },
      &out, nullptr);
  sqlite3_close(db);
  return out.text;
}
