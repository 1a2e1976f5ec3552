// kuvclip on a SQLite database as a user runs it: the example price list pasted into the
// example table, the failed rows written with their reasons, corrected and pasted again, and
// the table copied out with its types.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/sqlite_query.h"
#include "support/temp_folder.h"

namespace {

const std::string kKuvclip = std::string(KUV_BUILD_DIR) + "/apps/kuvclip/kuvclip";
const std::string kExamples = std::string(KUV_TEST_DATA_DIR) + "/../../examples";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class KuvclipDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    std::string schema = ReadAll(kExamples + "/prices.sql");
    ASSERT_FALSE(schema.empty());
    EXPECT_EQ(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  ProgramResult Run(std::vector<std::string> args) {
    args.insert(args.begin(), {"--codepage", "65001"});
    return RunProgram(kKuvclip, args);
  }
  std::string Query(const std::string& sql) { return QuerySQLiteFile(database, sql); }

  TempFolder dir;
  std::string database = dir / "shop.db";
};

TEST_F(KuvclipDbTest, PastesStoresFailsWithReasonsAndCopiesBack) {
  ProgramResult first = Run({"db-paste", kExamples + "/prices.json", database, "prices"});
  EXPECT_EQ(first.ExitCode, 0) << first.Errors;
  EXPECT_EQ(first.Output, "4 rows stored, 0 rows failed\n");
  EXPECT_EQ(Query("SELECT Item, Price, \"Valid from\", \"In stock\" FROM prices WHERE ID = 1"),
            "Green tea 100 g|4.2|2026-01-05|1\n");

  // Pasting the same rows again breaks the UNIQUE item: every row fails and is written with
  // its reason; nothing is stored twice.
  std::string errors = dir / "errors.json";
  ProgramResult again = Run({"db-paste", kExamples + "/prices.json", database, "prices", "--errors", errors});
  EXPECT_EQ(again.ExitCode, 3) << again.Errors;
  EXPECT_EQ(again.Output, "0 rows stored, 4 rows failed (written to " + errors + ")\n");
  EXPECT_EQ(Query("SELECT COUNT(*) FROM prices"), "4\n");
  std::string written = ReadAll(errors);
  EXPECT_NE(written.find("{\"title\": \"Reason\""), std::string::npos) << written;
  EXPECT_NE(written.find("violates the UNIQUE constraint"), std::string::npos) << written;
  EXPECT_NE(written.find("{\"money\": \"18.90\"}"), std::string::npos) << "values kept with their types";

  // The user renames one item in the errors file and pastes it (with the reason column, which
  // matches no table column: the columns then go by position, so it is taken out first).
  std::string fixed = dir / "fixed.tsv";
  {
    std::ofstream out(fixed, std::ios::binary);
    out << "Item\tUnit\tPrice\tValid from\tIn stock\nOolong 50 g\tbag\t7.5\t4/1/2026\tTrue\nNo price\tbox\t-1\t\t\n";
  }
  ProgramResult third = Run({"db-paste", fixed, database, "prices", "--errors", dir / "e.tsv"});
  EXPECT_EQ(third.ExitCode, 3) << third.Errors;
  EXPECT_EQ(third.Output.substr(0, 30), "1 row stored, 1 row failed (wr");
  EXPECT_NE(ReadAll(dir / "e.tsv").find("CHECK"), std::string::npos) << ReadAll(dir / "e.tsv");
  EXPECT_EQ(Query("SELECT Item, Price, \"Valid from\" FROM prices WHERE ID = 5"), "Oolong 50 g|7.5|2026-04-01\n");

  // Copied back as a workbook: titles, typed dates and money.
  ProgramResult copied = Run({"db-copy", database, "prices", dir / "out.xls"});
  EXPECT_EQ(copied.ExitCode, 0) << copied.Errors;
  EXPECT_EQ(copied.Output, "5 rows copied to " + dir / "out.xls" + "\n");
  ProgramResult shown = Run({"show", dir / "out.xls"});
  EXPECT_NE(shown.Output.find("4.20 (money)"), std::string::npos) << shown.Output;
  EXPECT_NE(shown.Output.find("2026-04-01 (date)"), std::string::npos) << shown.Output;
  EXPECT_NE(shown.Output.find("Valid from"), std::string::npos) << shown.Output;
}

// The text price list writes prices as "4.20 <euro sign>" and dates as ISO text: every row is stored.
TEST_F(KuvclipDbTest, TextWithCurrencySignsAndIsoDatesPastesWhole) {
  ProgramResult r = Run({"db-paste", kExamples + "/prices.tsv", database, "prices"});
  EXPECT_EQ(r.ExitCode, 0) << r.Errors;
  EXPECT_EQ(r.Output, "4 rows stored, 0 rows failed\n");
  EXPECT_EQ(Query("SELECT Price, \"Valid from\" FROM prices ORDER BY ID"),
            "4.2|2026-01-05\n18.9|2026-02-01\n12.5|2026-03-15\n6.75|2026-01-20\n");
}

// One row past what a worksheet holds under its titles: refused with the reason, no file;
// one row fewer fills the worksheet exactly.
TEST_F(KuvclipDbTest, CopyToAWorkbookPastItsRowLimitSaysWhyAndWritesNothing) {
  EXPECT_EQ(Query("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 65536) "
                  "INSERT INTO prices (Item, Unit, Price) SELECT 'Item ' || i, 'box', 1 FROM n; "
                  "SELECT COUNT(*) FROM prices"),
            "65536\n");
  const std::string out = dir / "all.xls";
  ProgramResult r = Run({"db-copy", database, "prices", out});
  EXPECT_EQ(r.ExitCode, 1) << r.Errors;
  EXPECT_NE(r.Errors.find("has 65536 rows, and a BIFF8 worksheet holds at most 65535 rows"), std::string::npos)
      << r.Errors;
  EXPECT_EQ(r.Errors.find("Catastrophic"), std::string::npos) << r.Errors;
  EXPECT_FALSE(std::ifstream(out).good()) << "no file is written";

  Query("DELETE FROM prices WHERE ID = 65536");
  ProgramResult fits = Run({"db-copy", database, "prices", out});
  EXPECT_EQ(fits.ExitCode, 0) << fits.Errors;
  EXPECT_EQ(fits.Output, "65535 rows copied to " + out + "\n");
}

TEST_F(KuvclipDbTest, DatabaseErrorsAndWrongCommandLines) {
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* message;
  };
  const std::string missing = dir / "missing.db";
  const Case cases[] = {
      {{"db-paste", kExamples + "/prices.json", missing, "prices"}, 1, "Cannot open the database file"},
      {{"db-paste", kExamples + "/prices.json", database, "nosuch"}, 1, "Table 'nosuch' not found"},
      {{"db-copy", database, "prices", dir / "empty.tsv"}, 1, "has no rows to copy"},
      {{"db-copy", database, "prices"}, 2, "db-copy needs DB, TABLE and OUT"},
      {{"convert", "a.tsv", "b.tsv", "--errors", "e.tsv"}, 2, "--errors belongs to db-paste"},
  };
  for (const Case& c : cases) {
    ProgramResult r = Run(c.args);
    EXPECT_EQ(r.ExitCode, c.code) << c.message;
    EXPECT_NE(r.Errors.find(c.message), std::string::npos) << r.Errors;
  }
  EXPECT_EQ(ReadAll(missing), "") << "a missing database is not created";
}

}  // namespace
