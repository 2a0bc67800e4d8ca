#include <gtest/gtest.h>

#include <string>

#include "billing/billing_file.h"
#include "platform/scratch_dir.h"
#include "store/sqlite_store.h"
#include "store/test_database.h"

namespace varnel {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::TestDatabase;

Status Open(const std::string& path) {
  std::unique_ptr<StoreBackend> store;
  const Status status = OpenSqliteStore(path, &store);
  EXPECT_EQ(status.ok(), store != nullptr) << status.message();
  return status;
}

std::string Refusal(const std::string& path) {
  const Status status = Open(path);
  return status.ok() ? "opened" : status.message();
}

TEST(SqliteStoreTest, CreatesTheSchemaOnceAndOpensItAgain) {
  ScratchDir dir;
  const std::string path = dir / "calls.db";
  EXPECT_EQ(Refusal(path), "opened");
  EXPECT_EQ(Refusal(path), "opened");
  auto db = TestDatabase::Open(path);
  EXPECT_EQ(db->Query("PRAGMA user_version"), "1");
  EXPECT_EQ(db->Query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'calls' "
                      "ORDER BY name"),
            "calls_call_start\ncalls_calling_number");
}

TEST(SqliteStoreTest, RefusesWhatIsNotItsOwnAndLeavesItAsItWas) {
  ScratchDir dir;
  const std::string missing = dir / "missing";
  const std::string in_missing = missing + "/calls.db";
  EXPECT_EQ(Refusal(in_missing), in_missing + ": no such directory: " + missing);
  EXPECT_TRUE(Open(in_missing).IsNotFound());
  EXPECT_EQ(Refusal(dir.path()), dir.path() + ": is a directory");

  const std::string text = dir / "notes.txt";
  testing::WriteFile(text, {'c', 'a', 'l', 'l', 's', '\n'});
  EXPECT_EQ(Refusal(text), text + ": not an SQLite database");
  EXPECT_TRUE(Open(text).IsRefused());
  EXPECT_EQ(ReadFile(text), "calls\n");

  // Tables of its name that varnel did not make, with or without a version.
  struct Case {
    std::string_view sql;
    std::string_view reason;
  };
  const Case cases[] = {
      {"CREATE TABLE calls (caller TEXT)", "holds a table calls that varnel did not make"},
      {"CREATE TABLE imports (name TEXT); PRAGMA user_version = 1",
       "table imports has another shape than varnel's"},
      {"CREATE TABLE other (x); PRAGMA user_version = 7",
       "schema version 7, where varnel knows version 1"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string path = dir / ("foreign" + std::to_string(++n) + ".db");
    auto db = TestDatabase::Open(path);
    ASSERT_EQ(db->Query(std::string(c.sql)), "");
    const std::string before = db->Query("SELECT sql FROM sqlite_master ORDER BY name");
    EXPECT_EQ(Refusal(path),
              path + ": " + std::string(c.reason) + "; the database is left as it is");
    EXPECT_TRUE(Open(path).IsRefused());
    EXPECT_EQ(db->Query("SELECT sql FROM sqlite_master ORDER BY name"), before);
  }
}

}  // namespace
}  // namespace varnel
