/*
 * Starts, stops and queries the private PostgreSQL cluster the tests share. Shared builds the one
 * PgCluster on its first call. Init finds the server programs, picks the owning user, makes a
 * temporary folder, and runs initdb and then Start. The cluster or the error is kept in file-level
 * globals for every later call. RunAsOwner runs the server programs, through runuser when the
 * tests run as root. Exec and Scalar each open a fresh libpq connection through the socket folder
 * for one batch of SQL. The destructor stops the server and deletes the folder unless KUV_PG_KEEP
 * begins with 1.
 */
#include "support/pg_cluster.h"

#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "support/run_program.h"

namespace fs = std::filesystem;

namespace {

// The folder of initdb and pg_ctl: KUV_PG_BINDIR, else the newest Debian server, else PATH.
std::string FindServerBinaries() {
  // A set, non-empty variable is taken without checking that the folder holds the programs.
  if (const char* dir = std::getenv("KUV_PG_BINDIR"); dir && *dir) return dir;
  std::string best;
  int bestVersion = -1;
  std::error_code ec;
  // The error_code form turns a missing /usr/lib/postgresql into an empty loop instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    const std::string name = entry.path().filename().string();
    // atoi reads a folder name's leading digits, and the highest number wins. A name with no
    // leading digits counts as 0, which still beats the starting -1.
    const int version = std::atoi(name.c_str());
    if (version > bestVersion && fs::exists(entry.path() / "bin" / "initdb") && fs::exists(entry.path() / "bin" / "pg_ctl")) {
      bestVersion = version;
      best = (entry.path() / "bin").string();
    }
  }
  if (!best.empty()) return best;
  if (const char* path = std::getenv("PATH")) {
    std::string all = path;
    // Using <= visits the empty entry after a trailing colon. Empty entries are skipped rather
    // than read as the current folder.
    for (size_t start = 0; start <= all.size();) {
      size_t colon = all.find(':', start);
      if (colon == std::string::npos) colon = all.size();
      const std::string dir = all.substr(start, colon - start);
      // Both programs must be executable in the same folder.
      if (!dir.empty() && ::access((dir + "/initdb").c_str(), X_OK) == 0 && ::access((dir + "/pg_ctl").c_str(), X_OK) == 0) return dir;
      start = colon + 1;
    }
  }
  // An empty result means nothing was found, and Init reports what to install.
  return {};
}

struct PgConnCloser {
  void operator()(PGconn* c) const { PQfinish(c); }
};
struct PgResultClearer {
  void operator()(PGresult* r) const { PQclear(r); }
};

std::unique_ptr<PGconn, PgConnCloser> Connect(const std::string& conninfo) {
  std::unique_ptr<PGconn, PgConnCloser> conn(PQconnectdb(conninfo.c_str()));
  // PQconnectdb returns null only when it cannot allocate, hence the "out of memory" text.
  if (!conn || PQstatus(conn.get()) != CONNECTION_OK)
    throw std::runtime_error("cannot connect to the test cluster: " + std::string(conn ? PQerrorMessage(conn.get()) : "out of memory"));
  return conn;
}

// g_tried limits the program to one attempt. A failed start is never retried, and Error() keeps
// its reason for every asking test.
std::unique_ptr<PgCluster> g_cluster;
std::string g_error;
bool g_tried = false;

}  // namespace

PgCluster* PgCluster::Shared() {
  if (!g_tried) {
    g_tried = true;
    std::unique_ptr<PgCluster> cluster(new PgCluster());
    // On failure the cluster is destroyed here. Its destructor removes any folder Init made and
    // stops the server only if Start succeeded.
    if (cluster->Init(g_error)) g_cluster = std::move(cluster);
  }
  return g_cluster.get();
}

const std::string& PgCluster::Error() { return g_error; }

std::string PgCluster::RunAsOwner(const std::string& program, const std::vector<std::string>& args) const {
  ProgramResult r;
  try {
    if (asRoot_) {
      // runuser -u postgres -- BIN/program args runs the program as the postgres user.
      std::vector<std::string> all = {"-u", user_, "--", bin_ + "/" + program};
      all.insert(all.end(), args.begin(), args.end());
      r = RunProgram("/usr/sbin/runuser", all);
    } else {
      r = RunProgram(bin_ + "/" + program, args);
    }
  } catch (const std::exception& e) {
    // A program that cannot be started yields text just as a failed exit does, so callers only
    // test for "".
    return e.what();
  }
  if (r.ExitCode == 0) return {};
  // Errors come before Output, so the server's complaint leads the message.
  return program + " failed (exit code " + std::to_string(r.ExitCode) + "): " + r.Errors + r.Output;
}

bool PgCluster::Init(std::string& error) {
  bin_ = FindServerBinaries();
  if (bin_.empty()) {
    error = "the PostgreSQL server (initdb, pg_ctl) is not installed: install the Debian package "
            "\"postgresql\" or point KUV_PG_BINDIR at its bin folder";
    return false;
  }
  asRoot_ = ::geteuid() == 0;
  uid_t uid = ::geteuid();
  gid_t gid = ::getegid();
  // Under root, the folder's owner becomes postgres's uid and gid. Otherwise uid and gid stay the
  // caller's and no chown happens.
  if (asRoot_) {
    const passwd* pw = ::getpwnam("postgres");
    if (!pw) {
      error = "the tests run as root and the server refuses root, but there is no \"postgres\" user to run it "
              "(the Debian package \"postgresql\" makes one)";
      return false;
    }
    if (::access("/usr/sbin/runuser", X_OK) != 0) {
      error = "the tests run as root and need /usr/sbin/runuser to start the server as \"postgres\"";
      return false;
    }
    user_ = "postgres";
    uid = pw->pw_uid;
    gid = pw->pw_gid;
  }
  // mkdtemp rewrites the XXXXXX in place, so it needs a writable, terminated char buffer rather
  // than the string.
  std::string pattern = (fs::temp_directory_path() / "kuvpg-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    error = "cannot make a folder for the test cluster under " + fs::temp_directory_path().string();
    return false;
  }
  folder_ = buffer.data();
  // mkdtemp makes the folder readable only by its creator. Without the chown, initdb running as
  // postgres could not write into a folder owned by root.
  if (asRoot_ && ::chown(folder_.c_str(), uid, gid) != 0) {
    error = "cannot give " + folder_ + " to the postgres user";
    return false;
  }
  // The superuser is "postgres" whoever runs the tests; trust on the private socket only.
  error = RunAsOwner("initdb", {"-D", folder_, "-A", "trust", "-U", "postgres", "-E", "UTF8", "--locale=C", "--no-sync"});
  // When initdb fails, Init stops before Start, and the destructor later removes the folder.
  if (!error.empty()) return false;
  try {
    // Start reports failure by throwing, and Init turns that into the error text.
    Start();
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

void PgCluster::Start() {
  // No TCP listener at all; the socket lives in the cluster's own folder. The cluster is thrown
  // away after the run, so nothing is synced to the disk; commits still reach the operating
  // system before they return, so a server stopped at once (StopNow) keeps them.
  const std::string options = "-k " + folder_ +
                              " -c listen_addresses='' -c fsync=off -c full_page_writes=off -c max_connections=60";
  // -w waits for the server to accept connections, for up to -t 60 seconds. -o passes the options
  // to the server, and -l sends its log into the folder. running_ is set only after success.
  std::string error = RunAsOwner("pg_ctl", {"-D", folder_, "-l", folder_ + "/server.log", "-o", options, "-w", "-t", "60", "start"});
  if (!error.empty()) throw std::runtime_error(error);
  running_ = true;
}

void PgCluster::StopNow() {
  // Immediate mode ends the server without a clean shutdown. On failure the exception leaves
  // running_ true.
  std::string error = RunAsOwner("pg_ctl", {"-D", folder_, "-m", "immediate", "-w", "stop"});
  if (!error.empty()) throw std::runtime_error(error);
  running_ = false;
}

PgCluster::~PgCluster() {
  // Only a first character of '1' counts. Keeping the cluster skips both the stop and the removal.
  if (const char* keep = std::getenv("KUV_PG_KEEP"); keep && *keep == '1') {
    std::fprintf(stderr, "test cluster kept running in %s\n", folder_.c_str());
    return;
  }
  // In the destructor a failed stop is ignored, and remove_all's error_code form never throws.
  if (running_) RunAsOwner("pg_ctl", {"-D", folder_, "-m", "immediate", "-w", "stop"});
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

std::string PgCluster::ConnInfo(const std::string& Database) const {
  // libpq treats a host that is a path as the Unix socket folder. The user postgres matches the
  // superuser initdb made with -U.
  return "host=" + folder_ + " user=postgres dbname=" + Database;
}

std::string PgCluster::Uri(const std::string& Database) const {
  // The socket folder goes in the host query parameter, percent-encoded.
  std::string host;
  // Only '/' is encoded: /tmp/kuvpg-ab becomes %2Ftmp%2Fkuvpg-ab, and every other character passes
  // as is.
  for (char c : folder_) {
    if (c == '/') host += "%2F";
    else host += c;
  }
  return "postgresql://postgres@/" + Database + "?host=" + host;
}

std::string PgCluster::NewDatabase() {
  // The counter belongs to the cluster, so names run kuvtest_1, kuvtest_2 across all tests. They
  // are created from the postgres database, which initdb makes.
  const std::string name = "kuvtest_" + std::to_string(++databases_);
  Exec("postgres", "CREATE DATABASE " + name);
  return name;
}

void PgCluster::Exec(const std::string& Database, const std::string& SQL) const {
  auto conn = Connect(ConnInfo(Database));
  // With several statements, PQexec returns only the last statement's result, so only that status
  // is checked.
  std::unique_ptr<PGresult, PgResultClearer> r(PQexec(conn.get(), SQL.c_str()));
  const ExecStatusType status = PQresultStatus(r.get());
  // TUPLES_OK is accepted as well, so a batch ending in a SELECT still succeeds.
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error("SQL failed in the test cluster: " + std::string(PQerrorMessage(conn.get())) + "\n" + SQL);
}

std::string PgCluster::Scalar(const std::string& Database, const std::string& SQL) const {
  auto conn = Connect(ConnInfo(Database));
  std::unique_ptr<PGresult, PgResultClearer> r(PQexec(conn.get(), SQL.c_str()));
  if (PQresultStatus(r.get()) != PGRES_TUPLES_OK)
    throw std::runtime_error("query failed in the test cluster: " + std::string(PQerrorMessage(conn.get())) + "\n" + SQL);
  // No row and a null value both give "", which cannot be told apart from an empty text value.
  if (PQntuples(r.get()) == 0 || PQgetisnull(r.get(), 0, 0)) return {};
  return PQgetvalue(r.get(), 0, 0);
}
