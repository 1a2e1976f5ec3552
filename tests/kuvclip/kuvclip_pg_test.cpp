// kuvclip on a PostgreSQL server (the test program's private cluster) as users run it: the
// example price list pasted into a schema-qualified table through a URI and copied back, two
// pastes at once that collide on a UNIQUE item, a row another session holds, and passwords
// that never show in output, errors or traces.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/dataset_fixtures.h"
#include "support/pg_cluster.h"
#include "support/run_program.h"
#include "support/temp_folder.h"

namespace {

// Both paths come from compile-time macros; the examples folder sits two levels above the test
// data folder.
const std::string kKuvclip = std::string(KUV_BUILD_DIR) + "/apps/kuvclip/kuvclip";
const std::string kExamples = std::string(KUV_TEST_DATA_DIR) + "/../../examples";

class KuvclipPgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs before every test, so the schema script below runs again in each database
    // NewDatabase returns.
    cluster = &RequirePgCluster();
    database = cluster->NewDatabase();
    std::string schema = ReadWholeFile(kExamples + "/prices_pg.sql");
    ASSERT_FALSE(schema.empty());
    // search_path is set in the same Exec so the script's unqualified names land in schema shop,
    // which the tests then name as shop.prices. The empty check comes first: a missing script
    // would leave no table, and every later check would fail for another reason.
    cluster->Exec(database, "CREATE SCHEMA shop; SET search_path = shop; " + schema);
  }
  static ProgramResult Run(std::vector<std::string> args) {
    // The code page option is put ahead of the caller's arguments, so every run reads and writes
    // text the same way whatever the machine's locale.
    args.insert(args.begin(), {"--codepage", "65001"});
    return RunProgram(kKuvclip, args);
  }
  // Scalar gives the query's one value as text, so counts are compared with strings such as "4".
  std::string Query(const std::string& sql) { return cluster->Scalar(database, sql); }
  // A price list of items Prefix1 .. PrefixN as tab-separated text.
  std::string PriceList(const std::string& name, int from, int to) {
    // One header line, then one line per item; from 1 to 3 writes "Item 1\tbox\t1.50", "Item
    // 2\tbox\t2.50" and "Item 3\tbox\t3.50".
    std::string path = dir / name;
    std::ofstream out(path, std::ios::binary);
    out << "Item\tUnit\tPrice\n";
    for (int i = from; i <= to; ++i) out << "Item " << i << "\tbox\t" << i << ".50\n";
    return path;
  }

  // Set in SetUp from RequirePgCluster; the fixture only points at it.
  PgCluster* cluster = nullptr;
  std::string database;
  TempFolder dir;
};

TEST_F(KuvclipPgTest, PastesIntoASchemaQualifiedTableFailsWithReasonsAndCopiesBack) {
  const std::string uri = cluster->Uri(database);
  ProgramResult first = Run({"db-paste", kExamples + "/prices.json", uri, "shop.prices"});
  EXPECT_EQ(first.ExitCode, 0) << first.Errors;
  EXPECT_EQ(first.Output, "4 rows stored, 0 rows failed\n");
  EXPECT_EQ(Query("SELECT \"Item\" || '|' || \"Price\"::numeric || '|' || \"Valid from\" || '|' || \"In stock\" "
                  "FROM shop.prices WHERE \"ID\" = 1"),
            "Green tea 100 g|4.20|2026-01-05|true");

  std::string errors = dir / "errors.json";
  // The same file again, now through the key-value connection string: every Item is already
  // stored, so all 4 rows fail on the UNIQUE column, exit code is 3, the count stays 4 and the
  // reasons go to errors.json.
  ProgramResult again = Run({"db-paste", kExamples + "/prices.json", cluster->ConnInfo(database), "shop.prices", "--errors", errors});
  EXPECT_EQ(again.ExitCode, 3) << again.Errors;
  EXPECT_EQ(again.Output, "0 rows stored, 4 rows failed (written to " + errors + ")\n");
  EXPECT_EQ(Query("SELECT count(*) FROM shop.prices"), "4");
  std::string written = ReadWholeFile(errors);
  EXPECT_NE(written.find("column 'Item' violates the UNIQUE constraint"), std::string::npos) << written;

  // Copying to .xls and showing it checks that price and date keep their money and date types, not
  // only their text.
  ProgramResult copied = Run({"db-copy", uri, "shop.prices", dir / "out.xls"});
  EXPECT_EQ(copied.ExitCode, 0) << copied.Errors;
  EXPECT_EQ(copied.Output, "4 rows copied to " + dir / "out.xls" + "\n");
  ProgramResult shown = Run({"show", dir / "out.xls"});
  EXPECT_NE(shown.Output.find("4.20 (money)"), std::string::npos) << shown.Output;
  EXPECT_NE(shown.Output.find("2026-01-05 (date)"), std::string::npos) << shown.Output;

  ProgramResult text = Run({"db-copy", uri, "shop.prices", dir / "out.txt"});
  EXPECT_EQ(text.ExitCode, 0) << text.Errors;
  EXPECT_NE(ReadWholeFile(dir / "out.txt").find("Green tea 100 g"), std::string::npos);
}

TEST_F(KuvclipPgTest, PasswordsNeverShowInOutputErrorsOrTraces) {
  const std::string secret = "Hunter2-s3cret";
  // The shown code gives the role no grant, so every paste below must fail, and that failing path
  // is where a password could reach messages.
  cluster->Exec(database, "CREATE ROLE clerk LOGIN PASSWORD '" + secret + "'");
  // Three connection forms, URI, key-value string and a URI to an absent database, each tried
  // against an existing and a missing table with --trace on.
  for (const std::string& db :
       {"postgresql://clerk:" + secret + "@/" + database + "?host=" + cluster->Folder(),
        "host=" + cluster->Folder() + " dbname=" + database + " user=clerk password=" + secret,
        "postgresql://clerk:" + secret + "@/nosuchdb?host=" + cluster->Folder()}) {
    for (const char* table : {"shop.prices", "shop.nosuch"}) {
      ProgramResult r = Run({"--trace", "db-paste", kExamples + "/prices.tsv", db, table});
      EXPECT_NE(r.ExitCode, 0) << "the clerk may not write: " << r.Output;
      EXPECT_EQ(r.Output.find(secret), std::string::npos) << r.Output;
      EXPECT_EQ(r.Errors.find(secret), std::string::npos) << r.Errors;
      // A non-empty error stream makes the secret check above run against a real message.
      EXPECT_FALSE(r.Errors.empty());
    }
  }
}

// Two users paste overlapping price lists at the same moment: every item ends up stored once,
// each failure is reported with its reason, and the counts add up to what the table holds.
TEST_F(KuvclipPgTest, TwoPastesAtOnceStoreEveryRowOnceOrReportIt) {
  // The lists overlap on items 151..300: 300 rows each and 450 distinct items, so exactly 150 rows
  // must fail across both runs.
  const std::string a = PriceList("a.tsv", 1, 300), b = PriceList("b.tsv", 151, 450);
  const std::string uri = cluster->Uri(database);
  ProgramResult ra, rb;
  // ra and rb are captured by reference and read only after both joins.
  std::thread first([&] { ra = Run({"--lock-timeout", "30000", "db-paste", a, uri, "shop.prices", "--errors", dir / "ea.tsv"}); });
  std::thread second([&] { rb = Run({"--lock-timeout", "30000", "db-paste", b, uri, "shop.prices", "--errors", dir / "eb.tsv"}); });
  first.join();
  second.join();
  auto counts = [](const ProgramResult& r, int& stored, int& failed) {
    // %*[s] skips the plural s, so "1 row" and "4 rows" both parse; true only when both numbers
    // were read.
    return std::sscanf(r.Output.c_str(), "%d row%*[s] stored, %d row", &stored, &failed) == 2;
  };
  int storedA = 0, failedA = 0, storedB = 0, failedB = 0;
  ASSERT_TRUE(counts(ra, storedA, failedA)) << ra.Output << ra.Errors;
  ASSERT_TRUE(counts(rb, storedB, failedB)) << rb.Output << rb.Errors;
  EXPECT_EQ(storedA + failedA, 300);
  EXPECT_EQ(storedB + failedB, 300);
  // The table must hold exactly the rows both runs report stored, so no row was stored twice or
  // dropped unreported.
  EXPECT_EQ(Query("SELECT count(*) FROM shop.prices"), std::to_string(storedA + storedB));
  EXPECT_EQ(Query("SELECT count(DISTINCT \"Item\") FROM shop.prices"), "450") << "every item stored once";
  EXPECT_EQ(failedA + failedB, 150);
  for (const std::string& errors : {dir / "ea.tsv", dir / "eb.tsv"}) {
    std::string text = ReadWholeFile(errors);
    size_t lines = 0, reasons = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) ++lines;
    for (size_t at = text.find("UNIQUE"); at != std::string::npos; at = text.find("UNIQUE", at + 1)) ++reasons;
    // An empty file means that paste lost no row; otherwise every line but one must carry a UNIQUE
    // reason.
    if (!text.empty()) {
      EXPECT_EQ(reasons + 1, lines) << "each failed row with its reason:\n" << text;
    }
  }
}

// Another session has stored the same item and not committed yet: the paste waits at most its
// lock timeout, keeps that row as failed with the reason and stores the others.
TEST_F(KuvclipPgTest, ARowHeldByAnotherSessionFailsAfterTheLockTimeoutAndThePasteGoesOn) {
  // A second session inserts Item 2 in an open transaction and does not commit, so that key stays
  // held while kuvclip runs.
  PGconn* other = PQconnectdb(cluster->ConnInfo(database).c_str());
  ASSERT_EQ(PQstatus(other), CONNECTION_OK);
  PQclear(PQexec(other, "BEGIN; INSERT INTO shop.prices (\"Item\", \"Unit\") VALUES ('Item 2', 'box')"));
  const std::string list = PriceList("list.tsv", 1, 3);
  ProgramResult r = Run({"--lock-timeout", "300", "db-paste", list, cluster->Uri(database), "shop.prices", "--errors", dir / "e.tsv"});
  // The rollback comes only after the run returns, so the held row outlasts the paste.
  PQclear(PQexec(other, "ROLLBACK"));
  PQfinish(other);
  EXPECT_EQ(r.ExitCode, 3) << r.Errors;
  // The first 27 characters leave out the "(written to ...)" part that may follow.
  EXPECT_EQ(r.Output.substr(0, 27), "2 rows stored, 1 row failed") << r.Output;
  EXPECT_NE(ReadWholeFile(dir / "e.tsv").find("locked by another session"), std::string::npos) << ReadWholeFile(dir / "e.tsv");
  // Item 2 is absent: the paste's attempt failed and the other session's insert was rolled back.
  EXPECT_EQ(Query("SELECT string_agg(\"Item\", ',' ORDER BY \"ID\") FROM shop.prices"), "Item 1,Item 3");
}

}  // namespace
