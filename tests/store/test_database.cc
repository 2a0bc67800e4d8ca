// The test database's connections through SQLite, libpq and ClickHouse's HTTP
// interface, a scratch PostgreSQL database created and dropped on the server
// the environment names, and that server stopped and started through
// pg_ctlcluster.
#include "store/test_database.h"

#include <curl/curl.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

namespace varnel::testing {
namespace {

class SqliteDatabase final : public TestDatabase {
 public:
  explicit SqliteDatabase(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // A statement that meets another connection's lock retries for up to 10000 ms before it fails
    // as busy.
    sqlite3_busy_timeout(db_, 10000);
  }
  ~SqliteDatabase() override { sqlite3_close(db_); }

  std::string Query(std::string_view sql) override {
    std::string text;
    const std::string statement(sql);
    char* error = nullptr;
    const int done = sqlite3_exec(
        db_, statement.c_str(),
        [](void* out, int count, char** values, char**) {
          std::string& rows = *static_cast<std::string*>(out);
          if (!rows.empty()) rows += '\n';
          for (int i = 0; i < count; ++i) {
            if (i > 0) rows += '|';
            rows += values[i] == nullptr ? "NULL" : values[i];
          }
          return 0;
        },
        &text, &error);
    if (done != SQLITE_OK) {
      // Rows gathered before the failure are overwritten, so a result is either rows or an error,
      // not both.
      text = std::string("error: ") + (error != nullptr ? error : "");
      sqlite3_free(error);
    }
    return text;
  }

 private:
  sqlite3* db_ = nullptr;
};

class PostgresDatabase final : public TestDatabase {
 public:
  explicit PostgresDatabase(const std::string& uri) : connection_(PQconnectdb(uri.c_str())) {
    PQsetClientEncoding(connection_, "UTF8");
  }
  ~PostgresDatabase() override { PQfinish(connection_); }

  std::string Query(std::string_view sql) override {
    const std::string statement(sql);
    PGresult* result = PQexec(connection_, statement.c_str());
    // The server was restarted since the last query.
    if (PQstatus(connection_) != CONNECTION_OK) {
      PQclear(result);
      PQreset(connection_);
      result = PQexec(connection_, statement.c_str());
    }
    std::string text;
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      text = std::string("error: ") + PQresultErrorMessage(result);
    } else {
      for (int row = 0; row < PQntuples(result); ++row) {
        if (row > 0) text += '\n';
        for (int column = 0; column < PQnfields(result); ++column) {
          if (column > 0) text += '|';
          text += PQgetisnull(result, row, column) ? "NULL" : PQgetvalue(result, row, column);
        }
      }
    }
    PQclear(result);
    return text;
  }

 private:
  PGconn* connection_;
};

// Reads as varnel's own reads do, through FINAL, where the rows of one key
// are one row whether or not the server has merged them yet; the standard's
// CURRENT_TIMESTAMP is now(). The answer's
// TabSeparated rows come as the other databases' do.
class ClickHouseDatabase final : public TestDatabase {
 public:
  // clickhouse://[user[:password]@]host:port/database, as the tests make
  // them.
  explicit ClickHouseDatabase(const std::string& uri) {
    std::string rest = uri.substr(std::string_view("clickhouse://").size());
    if (const std::size_t at = rest.rfind('@'); at != std::string::npos) {
      const std::string user_info = rest.substr(0, at);
      const std::size_t colon = user_info.find(':');
      user_ = Unescaped(user_info.substr(0, colon));
      if (colon != std::string::npos) password_ = Unescaped(user_info.substr(colon + 1));
      rest = rest.substr(at + 1);
    }
    const std::size_t slash = rest.find('/');
    url_ = "http://" + rest.substr(0, slash) + "/?database=" + rest.substr(slash + 1);
  }

  std::string Query(std::string_view sql) override {
    static const std::regex table(R"(\b(FROM|JOIN) (calls|imports|flags|collectors)\b(?! FINAL))");
    static const std::regex now(R"(\bCURRENT_TIMESTAMP\b)");
    const std::string statement = std::regex_replace(
        std::regex_replace(std::string(sql), table, "$1 $2 FINAL"), now, "now()");
    CURL* curl = curl_easy_init();
    std::string answer;
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (!user_.empty()) {
      curl_easy_setopt(curl, CURLOPT_USERNAME, user_.c_str());
      curl_easy_setopt(curl, CURLOPT_PASSWORD, password_.c_str());
    }
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, statement.c_str());
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION,
        +[](char* data, std::size_t size, std::size_t count, void* out) {
          static_cast<std::string*>(out)->append(data, size * count);
          return size * count;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    long status = 0;
    const CURLcode done = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (done != CURLE_OK) return std::string("error: ") + curl_easy_strerror(done);
    if (status != 200) return "error: " + answer;
    return Rows(answer);
  }

 private:
  static std::string Unescaped(const std::string& text) {
    int size = 0;
    char* plain = curl_easy_unescape(nullptr, text.c_str(), static_cast<int>(text.size()), &size);
    std::string out(plain, static_cast<std::size_t>(size));
    curl_free(plain);
    return out;
  }

  // TabSeparated rows with "|" between the fields and NULL for \N.
  static std::string Rows(std::string_view answer) {
    if (answer.ends_with('\n')) answer.remove_suffix(1);
    std::string rows;
    for (std::size_t i = 0; i < answer.size(); ++i) {
      const char c = answer[i];
      if (c == '\t') {
        rows += '|';
      } else if (c != '\\' || i + 1 == answer.size()) {
        rows += c;
      } else {
        const char escaped = answer[++i];
        switch (escaped) {
          case 'N':
            rows += "NULL";
            break;
          case 'n':
            rows += '\n';
            break;
          case 't':
            rows += '\t';
            break;
          case 'r':
            rows += '\r';
            break;
          case '0':
            rows += '\0';
            break;
          default:
            rows += escaped;
        }
      }
    }
    return rows;
  }

  std::string url_;
  std::string user_;
  std::string password_;
};

bool HasEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

std::string RunOnServer(const std::string& sql) {
  PGconn* connection = PQconnectdb("postgresql://");
  std::string error;
  if (PQstatus(connection) != CONNECTION_OK) {
    error = PQerrorMessage(connection);
  } else {
    PGresult* result = PQexec(connection, sql.c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK) error = PQresultErrorMessage(result);
    PQclear(result);
  }
  // PQfinish is due even after a failed connect, since libpq still allocates the object.
  PQfinish(connection);
  return error;
}

// The cluster that pg_lsclusters lists at PGPORT, as "VERSION CLUSTER".
std::string ClusterOfServer() {
  // pg_lsclusters -h: version, cluster, port, status, owner, data and log.
  FILE* clusters = popen("pg_lsclusters -h 2>/dev/null", "r");
  if (clusters == nullptr) return "";
  const char* port = std::getenv("PGPORT");
  std::string found;
  char line[1024];
  while (found.empty() && std::fgets(line, sizeof line, clusters) != nullptr) {
    char version[64];
    char cluster[256];
    char cluster_port[32];
    if (std::sscanf(line, "%63s %255s %31s", version, cluster, cluster_port) == 3 &&
        (port == nullptr || *port == '\0' || std::string_view(cluster_port) == port)) {
      found = std::string(version) + " " + cluster;
    }
  }
  pclose(clusters);
  return found;
}

// Runs pg_ctlcluster; what it said when it failed, or nothing.
std::string RunControl(const std::string& arguments) {
  const std::string command = "pg_ctlcluster " + arguments;
  FILE* control = popen((command + " 2>&1").c_str(), "r");
  if (control == nullptr) return "cannot run " + command;
  std::string said;
  char line[1024];
  while (std::fgets(line, sizeof line, control) != nullptr) said += line;
  if (pclose(control) != 0) return command + " failed: " + said;
  return "";
}

}  // namespace

std::unique_ptr<TestDatabase> TestDatabase::Open(const std::string& target) {
  if (target.starts_with("postgresql://") || target.starts_with("postgres://")) {
    return std::make_unique<PostgresDatabase>(target);
  }
  if (target.starts_with("clickhouse://")) return std::make_unique<ClickHouseDatabase>(target);
  return std::make_unique<SqliteDatabase>(target);
}

ScratchPostgres::ScratchPostgres() {
  if (!HasEnvironment("PGHOST") && !HasEnvironment("PGPORT") && !HasEnvironment("PGDATABASE") &&
      !HasEnvironment("PGSERVICE")) {
    missing_reason_ = "PGHOST, PGPORT, PGDATABASE and PGSERVICE are unset";
    return;
  }
  static std::atomic<int> count = 0;
  // The process id keeps parallel test programs apart and the counter keeps objects within one
  // apart: the first object of process 4711 gets varnel_test_4711_1.
  name_ = "varnel_test_" + std::to_string(getpid()) + "_" + std::to_string(++count);
  if (std::string error = RunOnServer("CREATE DATABASE " + name_); !error.empty()) {
    missing_reason_ = error;
    // uri_ stays empty, so ready() is false and the destructor drops nothing.
    return;
  }
  uri_ = "postgresql:///" + name_;
}

ScratchPostgres::~ScratchPostgres() {
  // FORCE ends sessions still connected, which would otherwise make the drop fail.
  if (ready()) static_cast<void>(RunOnServer("DROP DATABASE " + name_ + " WITH (FORCE)"));
}

std::string ControlServer(std::string_view action) {
  const std::string cluster = ClusterOfServer();
  if (cluster.empty()) return "no cluster at this server's port in pg_lsclusters";
  if (action == "stop" || action == "restart") {
    if (std::string failed = RunControl(cluster + " stop -m fast"); !failed.empty()) return failed;
    if (action == "stop") return "";
  }
  // The stopped server's pid file may stay a moment after its stop.
  std::string failed;
  for (int tries = 0; tries < 20; ++tries) {
    failed = RunControl(cluster + " start");
    if (failed.empty()) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return failed;
}

bool MissingComponentFails() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace varnel::testing
