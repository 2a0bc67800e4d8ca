#include <gtest/gtest.h>

#include <string>
#include <string_view>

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
  const Status status = OpenSqliteStore(path, StoreWaits{}, &store);
  EXPECT_EQ(status.ok(), store != nullptr) << status.message();
  return status;
}

// Version 1's tables as their statements were first written out by hand.
// Databases made since are opened and compared with databases made by them:
// a new one must come out the same, down to the text SQLite keeps of each.
constexpr std::string_view kVersion1Schema = R"sql(
CREATE TABLE imports (
  import_id INTEGER PRIMARY KEY,
  file_name TEXT NOT NULL,
  file_size INTEGER NOT NULL,
  content_sha256 TEXT NOT NULL,
  options TEXT NOT NULL,
  records INTEGER NOT NULL DEFAULT 0,
  imported_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')),
  UNIQUE (content_sha256, file_size, options)
);
CREATE INDEX imports_file_name ON imports (file_name);
CREATE TABLE calls (
  import_id INTEGER NOT NULL,
  source_file TEXT NOT NULL,
  record_offset INTEGER NOT NULL,
  section_tag TEXT NOT NULL,
  call_date TEXT NOT NULL,
  call_time TEXT NOT NULL,
  call_start TEXT,
  calling_number TEXT NOT NULL,
  called_number TEXT NOT NULL,
  duration_s INTEGER NOT NULL,
  units INTEGER NOT NULL,
  og_group TEXT,
  ic_group TEXT
);
CREATE INDEX calls_call_start ON calls (call_start);
CREATE INDEX calls_calling_number ON calls (calling_number);
PRAGMA user_version = 1;
)sql";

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

TEST(SqliteStoreTest, MakesTheTablesThatVersion1sStatementsMade) {
  ScratchDir dir;
  const std::string by_hand = dir / "by_hand.db";
  ASSERT_EQ(TestDatabase::Open(by_hand)->Query(kVersion1Schema), "");
  const std::string made = dir / "made.db";
  ASSERT_EQ(Refusal(made), "opened");
  // In the order made, with the pages they were given.
  const std::string schema =
      "SELECT type, name, tbl_name, rootpage, sql FROM sqlite_master ORDER BY rowid; "
      "PRAGMA user_version";
  const std::string expected = TestDatabase::Open(by_hand)->Query(schema);
  ASSERT_TRUE(expected.ends_with("\n1")) << expected;
  EXPECT_EQ(TestDatabase::Open(made)->Query(schema), expected);
  EXPECT_EQ(Refusal(by_hand), "opened");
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
