// The test database's connections through SQLite and libpq, and a scratch
// PostgreSQL database created and dropped on the server the environment names.
#include "store/test_database.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace varnel::testing {
namespace {

class SqliteDatabase final : public TestDatabase {
 public:
  explicit SqliteDatabase(const std::string& path) {
    sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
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
  PQfinish(connection);
  return error;
}

}  // namespace

std::unique_ptr<TestDatabase> TestDatabase::Open(const std::string& target) {
  if (target.starts_with("postgresql://") || target.starts_with("postgres://")) {
    return std::make_unique<PostgresDatabase>(target);
  }
  return std::make_unique<SqliteDatabase>(target);
}

ScratchPostgres::ScratchPostgres() {
  if (!HasEnvironment("PGHOST") && !HasEnvironment("PGPORT") && !HasEnvironment("PGDATABASE") &&
      !HasEnvironment("PGSERVICE")) {
    missing_reason_ = "PGHOST, PGPORT, PGDATABASE and PGSERVICE are unset";
    return;
  }
  static std::atomic<int> count = 0;
  name_ = "varnel_test_" + std::to_string(getpid()) + "_" + std::to_string(++count);
  if (std::string error = RunOnServer("CREATE DATABASE " + name_); !error.empty()) {
    missing_reason_ = error;
    return;
  }
  uri_ = "postgresql:///" + name_;
}

ScratchPostgres::~ScratchPostgres() {
  if (ready()) static_cast<void>(RunOnServer("DROP DATABASE " + name_ + " WITH (FORCE)"));
}

bool MissingComponentFails() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace varnel::testing
