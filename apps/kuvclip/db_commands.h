// kuvclip's database commands: a table of a SQLite database file shown in a data-aware grid
// with the package's data-aware grid controller, pasted into and copied from as a user would.
#pragma once

#include <functional>
#include <string>

#include "clip_files.h"
#include "pipeline.h"

struct TDbPasteResult {
  int Stored = 0;
  int Failed = 0;
};

// Offers InFile on the clipboard as another program would and pastes it into Table of the
// database file Database. With ErrorsFile, the failed rows and the reason of each are written
// there in the format its extension names. EClipError for files, tables and databases that
// cannot be used.
TDbPasteResult DbPaste(const std::string& inFile, const TOfferOptions& offer, const std::string& database,
                       const std::string& table, const std::string& errorsFile,
                       const TPipelineOptions& options);

// Selects every row of Table and copies them; OutFile is written from the clipboard in the
// format its extension names. Returns the number of rows copied.
int DbCopy(const std::string& database, const std::string& table, const std::string& outFile,
           const TPipelineOptions& options);
