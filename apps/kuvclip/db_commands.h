// kuvclip's database commands: a table of a SQLite database file or of a PostgreSQL server
// shown in a data-aware grid with the package's data-aware grid controller, pasted into and
// copied from as a user would.
//
// DB is a PostgreSQL connection when it is a URI (postgresql://, postgres://) or a conninfo
// string (it starts with "keyword="); anything else is the path of a SQLite file. A server's
// password (in the URI, the conninfo, PGPASSWORD or ~/.pgpass) is never shown: messages name
// the server's database, host and user only.
#pragma once

#include <functional>
#include <string>

#include "clip_files.h"
#include "pipeline.h"

// Whether Database names a PostgreSQL server rather than a SQLite file.
bool IsServerDatabase(const std::string& database);
// Database as messages show it: a file's path, or a server's connection without its password.
std::string DatabaseShownAs(const std::string& database);

struct TDbPasteResult {
  int Stored = 0;
  int Failed = 0;
};

// Offers InFile on the clipboard as another program would and pastes it into Table of the
// database file Database. With ErrorsFile, the failed rows and the reason of each are written
// there in the format its extension names. EClipError for files, tables and databases that
// cannot be used. LockTimeout (milliseconds, -1 for the default) bounds how long a row waits
// for a lock another session of a server holds.
TDbPasteResult DbPaste(const std::string& inFile, const TOfferOptions& offer, const std::string& database,
                       const std::string& table, const std::string& errorsFile, int lockTimeout,
                       const TPipelineOptions& options);

// Selects every row of Table and copies them; OutFile is written from the clipboard in the
// format its extension names. Returns the number of rows copied.
int DbCopy(const std::string& database, const std::string& table, const std::string& outFile,
           const TPipelineOptions& options);
