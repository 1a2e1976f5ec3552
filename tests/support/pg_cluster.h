// A private PostgreSQL cluster for tests: initdb into a fresh temporary folder, the server
// listening on a Unix socket in that folder only (no network), stopped and removed when the
// test program ends. The server refuses to run as root, so under root (as in CI) the folder
// belongs to the "postgres" user and initdb and pg_ctl run through runuser.
//
// One cluster per test program, started by the first test that asks for it; each test makes
// its own database. A machine without the server binaries makes the asking test fail with
// what to install; tests never skip.
//
// By hand: `apt-get install postgresql libpq-dev`, build, and run `build/tests/test_db
// --gtest_filter='*Pg*:*PostgreSQL*'` as root or as any user (the cluster lives in /tmp).
// KUV_PG_KEEP=1 leaves the cluster running and prints its folder, to look at it with
// `psql "host=FOLDER dbname=..."` after the run.
#pragma once

#include <string>
#include <vector>

class PgCluster {
 public:
  // The running cluster of this test program, started on first use; nullptr (and Error()
  // saying why) when it cannot be started.
  static PgCluster* Shared();
  static const std::string& Error();

  // The socket folder, which is also the cluster's data folder.
  const std::string& Folder() const { return folder_; }
  // Makes a new empty database (kuvtest_1, kuvtest_2 ...) and returns its name.
  std::string NewDatabase();
  // A libpq connection string for Database: conninfo ("host=... dbname=...") or URI.
  std::string ConnInfo(const std::string& Database) const;
  std::string Uri(const std::string& Database) const;
  // Runs SQL (several statements allowed) in Database as the cluster's superuser; throws
  // std::runtime_error with the server's message when it fails.
  void Exec(const std::string& Database, const std::string& SQL) const;
  // The first column of the first row of a query, as text ("" for none or null).
  std::string Scalar(const std::string& Database, const std::string& SQL) const;

  // Stops the server at once (as a crash or a pulled cable would look to a client), and
  // starts it again.
  void StopNow();
  void Start();

  ~PgCluster();
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;

 private:
  PgCluster() = default;
  bool Init(std::string& error);
  // Runs a server program (initdb, pg_ctl) as the cluster's owner; "" or what went wrong.
  std::string RunAsOwner(const std::string& program, const std::vector<std::string>& args) const;

  std::string bin_;
  std::string folder_;
  std::string user_;
  bool asRoot_ = false;
  bool running_ = false;
  int databases_ = 0;
};
