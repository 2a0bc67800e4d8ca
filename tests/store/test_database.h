// The tests' own look into the database a load went into, a scratch
// PostgreSQL database of a test's own, skipped or failed without a server,
// and the server's stop and start.
#ifndef VARNEL_TESTS_STORE_TEST_DATABASE_H_
#define VARNEL_TESTS_STORE_TEST_DATABASE_H_

#include <memory>
#include <string>
#include <string_view>

namespace varnel::testing {

// A connection of the test's own to the database a load went into, SQLite
// file, PostgreSQL or ClickHouse URI, to look at what the load left.
class TestDatabase {
 public:
  virtual ~TestDatabase() = default;
  static std::unique_ptr<TestDatabase> Open(const std::string& target);

  // The rows, one line each, their columns joined by "|", NULL as "NULL";
  // a failed statement gives "error: " and the reason.
  virtual std::string Query(std::string_view sql) = 0;
};

// A database of its own on the PostgreSQL server that the PG* environment
// names (as pg_virtualenv sets it), dropped when the object goes. Without a
// server the object is not ready and says why.
class ScratchPostgres {
 public:
  ScratchPostgres();
  ~ScratchPostgres();
  ScratchPostgres(const ScratchPostgres&) = delete;
  ScratchPostgres& operator=(const ScratchPostgres&) = delete;

  bool ready() const { return !uri_.empty(); }
  const std::string& missing_reason() const { return missing_reason_; }
  // postgresql:///<name>: everything else comes from the environment.
  const std::string& uri() const { return uri_; }

 private:
  std::string name_;
  std::string uri_;
  std::string missing_reason_;
};

// Stops, starts or restarts ("stop", "start", "restart") the server that the
// PG* environment names, a cluster of pg_virtualenv's; what failed, or
// nothing.
std::string ControlServer(std::string_view action);

// On a developer's machine a missing server skips a test; where CI=true it
// fails it.
bool MissingComponentFails();

}  // namespace varnel::testing

// Ends the test, skipped or failed, when `scratch` has no server.
#define VARNEL_REQUIRE_POSTGRES(scratch)                                              \
  do {                                                                                \
    if (!(scratch).ready()) {                                                         \
      if (::varnel::testing::MissingComponentFails()) {                               \
        FAIL() << "CI=true and no PostgreSQL server: " << (scratch).missing_reason(); \
      }                                                                               \
      GTEST_SKIP() << "no PostgreSQL server: " << (scratch).missing_reason();         \
    }                                                                                 \
  } while (false)

#endif  // VARNEL_TESTS_STORE_TEST_DATABASE_H_
