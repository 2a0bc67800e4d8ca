// Tests of the SQLite store: the schema made once and as version 1's statements
// made it, and a file that is not its own refused and left as it was.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "billing/billing_file.h"
#include "platform/scratch_dir.h"
#include "store/collector_rows.h"
#include "store/sqlite_store.h"
#include "store/test_database.h"
#include "store/version1_fixture.h"

namespace varnel {
namespace {

using testing::ReadFile;
using testing::ScratchDir;
using testing::TestDatabase;

Status Open(const std::string& path, std::string* notes = nullptr) {
  std::unique_ptr<StoreBackend> store;
  const Status status = OpenSqliteStore(path, StoreWaits{}, &store, [notes](std::string_view line) {
    if (notes != nullptr) *notes += std::string(line) + "\n";
  });
  EXPECT_EQ(status.ok(), store != nullptr) << status.message();
  return status;
}

// Version 2's, written out by hand in the same way: a new database, and a
// migrated one, must come out the same, down to the text SQLite keeps of
// each table and index.
constexpr std::string_view kVersion2Schema = R"sql(
CREATE TABLE imports (
  import_id INTEGER PRIMARY KEY,
  file_name TEXT NOT NULL,
  file_size INTEGER NOT NULL,
  content_sha256 TEXT NOT NULL,
  options TEXT NOT NULL,
  records INTEGER NOT NULL DEFAULT 0,
  imported_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')),
  exchange TEXT NOT NULL DEFAULT '',
  name_tag TEXT NOT NULL DEFAULT '',
  file_name_escaped TEXT NOT NULL,
  UNIQUE (content_sha256, file_size, options, name_tag)
);
CREATE INDEX imports_file_name ON imports (file_name);
CREATE TABLE calls (
  import_id INTEGER NOT NULL,
  exchange TEXT NOT NULL DEFAULT '',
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
  ic_group TEXT,
  call_key TEXT NOT NULL
);
CREATE INDEX calls_call_start ON calls (call_start);
CREATE INDEX calls_calling_number ON calls (calling_number);
CREATE UNIQUE INDEX calls_call_key ON calls (call_key);
PRAGMA user_version = 2;
)sql";

// The tables that a new database gets with the others, and a database of
// version 2 made before them when it is opened.
constexpr std::string_view kLaterTablesSchema = R"sql(
CREATE TABLE flags (
  import_id INTEGER NOT NULL,
  rule TEXT NOT NULL,
  calling_number TEXT NOT NULL,
  first_call TEXT NOT NULL,
  last_call TEXT NOT NULL,
  calls INTEGER NOT NULL,
  duration_s INTEGER NOT NULL,
  units INTEGER NOT NULL,
  detail TEXT NOT NULL,
  UNIQUE (rule, calling_number, first_call)
);
CREATE TABLE collectors (
  name TEXT NOT NULL,
  host TEXT NOT NULL,
  folder TEXT NOT NULL,
  exchange TEXT NOT NULL DEFAULT '',
  started_at TEXT NOT NULL,
  last_round_at TEXT NOT NULL DEFAULT (strftime('%Y-%m-%d %H:%M:%S', 'now')),
  files_loaded INTEGER NOT NULL DEFAULT 0,
  records_loaded INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  last_error_at TEXT,
  UNIQUE (name)
);
)sql";

// The schema as SQLite keeps it, without the pages a rebuilt table got.
constexpr std::string_view kSchemaQuery =
    "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY name; PRAGMA user_version";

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
  EXPECT_EQ(db->Query("PRAGMA user_version"), "2");
  EXPECT_EQ(db->Query("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'calls' "
                      "ORDER BY name"),
            "calls_call_key\ncalls_call_start\ncalls_calling_number");
}

// The tables in the order made, with the pages they were given.
constexpr std::string_view kMadeSchemaQuery =
    "SELECT type, name, tbl_name, rootpage, sql FROM sqlite_master ORDER BY rowid; "
    "PRAGMA user_version";

TEST(SqliteStoreTest, MakesTheTablesThatVersion2sStatementsMake) {
  ScratchDir dir;
  const std::string by_hand = dir / "by_hand.db";
  ASSERT_EQ(TestDatabase::Open(by_hand)->Query(std::string(kVersion2Schema) +
                                               std::string(kLaterTablesSchema)),
            "");
  const std::string made = dir / "made.db";
  ASSERT_EQ(Refusal(made), "opened");
  const std::string expected = TestDatabase::Open(by_hand)->Query(kMadeSchemaQuery);
  ASSERT_TRUE(expected.ends_with("\n2")) << expected;
  EXPECT_EQ(TestDatabase::Open(made)->Query(kMadeSchemaQuery), expected);
  EXPECT_EQ(Refusal(by_hand), "opened");
}

// A database of version 2 made before the collectors' table gets it from
// the first program that opens it, with no new version, so that the
// programs that do not know the table still load into it; a collectors
// table of another shape is refused.
TEST(SqliteStoreTest, AddsTheCollectorsTableToAVersion2DatabaseWithoutIt) {
  ScratchDir dir;
  const std::string made = dir / "made.db";
  ASSERT_EQ(Refusal(made), "opened");
  const std::string older = dir / "older.db";
  ASSERT_EQ(TestDatabase::Open(older)->Query(kVersion2Schema), "");
  EXPECT_EQ(Refusal(older), "opened");
  EXPECT_EQ(TestDatabase::Open(older)->Query(kMadeSchemaQuery),
            TestDatabase::Open(made)->Query(kMadeSchemaQuery));

  const std::string other = dir / "other.db";
  ASSERT_EQ(TestDatabase::Open(other)->Query(std::string(kVersion2Schema) +
                                             "CREATE TABLE collectors (name TEXT)"),
            "");
  EXPECT_EQ(Refusal(other), other +
                                ": table collectors has another shape than varnel's; the "
                                "database is left as it is");
}

TEST(SqliteStoreTest, SavesEachCollectorsRow) {
  ScratchDir dir;
  const std::string path = dir / "calls.db";
  std::unique_ptr<StoreBackend> store;
  ASSERT_TRUE(OpenSqliteStore(path, StoreWaits{}, &store, {}).ok());
  testing::ExpectCollectorRowsSaved(*store, *TestDatabase::Open(path),
                                    {"{}", "abs(strftime('%s', {}) - strftime('%s', 'now')) <= 5"});
}

TEST(SqliteStoreTest, MigratesAVersion1DatabaseInPlace) {
  ScratchDir dir;
  const std::string made = dir / "made.db";
  ASSERT_EQ(Refusal(made), "opened");
  const std::string expected = TestDatabase::Open(made)->Query(kSchemaQuery);

  const std::string path = dir / "calls.db";
  ASSERT_EQ(TestDatabase::Open(path)->Query(std::string(testing::kSqliteVersion1Schema) +
                                            testing::Version1Rows()),
            "");
  std::string notes;
  ASSERT_TRUE(Open(path, &notes).ok());
  EXPECT_EQ(notes, path + std::string(testing::kMigrationLine) + "\n");
  auto db = TestDatabase::Open(path);
  EXPECT_EQ(db->Query(kSchemaQuery), expected);
  testing::ExpectMigratedRows(*db);
  // Once.
  notes.clear();
  ASSERT_TRUE(Open(path, &notes).ok());
  EXPECT_EQ(notes, "");

  const std::string empty = dir / "empty.db";
  ASSERT_EQ(TestDatabase::Open(empty)->Query(testing::kSqliteVersion1Schema), "");
  ASSERT_TRUE(Open(empty, &notes).ok());
  EXPECT_EQ(notes, empty + ": migrated to schema version 2: 0 calls kept, 0 duplicates removed\n");
  EXPECT_EQ(TestDatabase::Open(empty)->Query(kSchemaQuery), expected);
}

// The migration meets a name it needs taken, after it has begun to change
// the tables: it leaves nothing of what it did.
TEST(SqliteStoreTest, AMigrationThatFailsLeavesVersion1AsItWas) {
  ScratchDir dir;
  const std::string path = dir / "calls.db";
  auto db = TestDatabase::Open(path);
  ASSERT_EQ(db->Query(std::string(testing::kSqliteVersion1Schema) + testing::Version1Rows() +
                      "CREATE INDEX calls_call_key ON calls (call_date);"),
            "");
  const std::string schema = db->Query(kSchemaQuery);
  const std::string rows = db->Query("SELECT * FROM imports; SELECT * FROM calls");
  const std::string refusal = Refusal(path);
  EXPECT_TRUE(refusal.starts_with(path + ": cannot create the tables: ")) << refusal;
  EXPECT_NE(refusal.find("calls_call_key"), std::string::npos) << refusal;
  EXPECT_EQ(db->Query(kSchemaQuery), schema);
  EXPECT_EQ(db->Query("SELECT * FROM imports; SELECT * FROM calls"), rows);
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
       "schema version 7, where varnel knows version 2"},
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
