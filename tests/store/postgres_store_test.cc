// Tests of the PostgreSQL store: the schema made once and as version 1's
// statements made it, other shapes refused, no password in a failed login.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "store/collector_rows.h"
#include "store/postgres_store.h"
#include "store/test_database.h"
#include "store/version1_fixture.h"

namespace varnel {
namespace {

using testing::ScratchPostgres;
using testing::TestDatabase;

// Checks the PostgreSQL store from outside: a test prepares a scratch database with plain SQL,
// opens the store on it, and reads the catalog and rows through a TestDatabase. Open drops the
// store on return, appends each note and a newline to `notes` if given, and expects a store
// exactly when the status is ok. Refusal makes text of that status and Catalog of a schema, so
// that two databases, or one before and after, compare with one equality.
Status Open(const std::string& uri, std::string* notes = nullptr) {
  std::unique_ptr<StoreBackend> store;
  const Status status =
      OpenPostgresStore(uri, StoreWaits{}, &store, [notes](std::string_view line) {
        if (notes != nullptr) *notes += std::string(line) + "\n";
      });
  EXPECT_EQ(status.ok(), store != nullptr) << status.message();
  return status;
}

// Version 2's, written out by hand in the same way: a new database, and a
// migrated one, must come out the same in everything the catalog tells.
constexpr std::string_view kVersion2Schema = R"sql(
CREATE TABLE varnel_schema (version integer NOT NULL);
CREATE TABLE imports (
  import_id bigserial PRIMARY KEY,
  file_name text NOT NULL,
  file_size bigint NOT NULL,
  content_sha256 text NOT NULL,
  options text NOT NULL,
  records bigint NOT NULL DEFAULT 0,
  imported_at timestamptz NOT NULL DEFAULT now(),
  exchange text NOT NULL DEFAULT '',
  name_tag text NOT NULL DEFAULT '',
  file_name_escaped text NOT NULL,
  UNIQUE (content_sha256, file_size, options, name_tag)
);
CREATE INDEX imports_file_name ON imports (file_name);
CREATE TABLE calls (
  import_id bigint NOT NULL,
  exchange text NOT NULL DEFAULT '',
  source_file text NOT NULL,
  record_offset bigint NOT NULL,
  section_tag text NOT NULL,
  call_date text NOT NULL,
  call_time text NOT NULL,
  call_start timestamp,
  calling_number text COLLATE "C" NOT NULL,
  called_number text COLLATE "C" NOT NULL,
  duration_s bigint NOT NULL,
  units bigint NOT NULL,
  og_group text,
  ic_group text,
  call_key text COLLATE "C" NOT NULL
);
CREATE INDEX calls_call_start ON calls (call_start);
CREATE INDEX calls_calling_number ON calls (calling_number);
CREATE UNIQUE INDEX calls_call_key ON calls (call_key);
INSERT INTO varnel_schema VALUES (2);
)sql";

// The tables that a new database gets with the others, and a database of
// version 2 made before them when it is opened.
constexpr std::string_view kLaterTablesSchema = R"sql(
CREATE TABLE flags (
  import_id bigint NOT NULL,
  rule text NOT NULL,
  calling_number text COLLATE "C" NOT NULL,
  first_call timestamp NOT NULL,
  last_call timestamp NOT NULL,
  calls bigint NOT NULL,
  duration_s bigint NOT NULL,
  units bigint NOT NULL,
  detail text NOT NULL,
  UNIQUE (rule, calling_number, first_call)
);
CREATE TABLE collectors (
  name text NOT NULL,
  host text NOT NULL,
  folder text NOT NULL,
  exchange text NOT NULL DEFAULT '',
  started_at timestamptz NOT NULL,
  last_round_at timestamptz NOT NULL DEFAULT now(),
  files_loaded bigint NOT NULL DEFAULT 0,
  records_loaded bigint NOT NULL DEFAULT 0,
  last_error text,
  last_error_at timestamptz,
  UNIQUE (name)
);
)sql";

// A version-1 database with the rows of the fixture, as version 1's loads
// left them, its import ids' sequence past them.
void MakeVersion1(TestDatabase& db, std::string_view more = "") {
  // `more` runs last, when the tables and rows exist, so it can build on them. A failed ASSERT
  // leaves only this helper; the calling test goes on.
  ASSERT_EQ(db.Query(std::string(testing::kPostgresVersion1Schema) + testing::Version1Rows() +
                     std::string(more)),
            "");
  // The two-argument setval marks 6 as used, so the next import id is 7.
  ASSERT_EQ(db.Query("SELECT setval('imports_import_id_seq', 6)"), "6");
}

// The schema's columns with their types, defaults and collations, its
// relations, indexes, constraints and sequences, and its version.
std::string Catalog(TestDatabase& db) {
  // Sorting keeps the order in which tables were made out of the text, but ordinal_position keeps
  // column order in it, so a migrated table must match there too. The sequence query has no ORDER
  // BY and relies on import_id's being the one sequence in the schema.
  const std::string_view queries[] = {
      "SELECT table_name, ordinal_position, column_name, data_type, column_default, is_nullable, "
      "collation_name FROM information_schema.columns WHERE table_schema = current_schema() "
      "ORDER BY 1, 2",
      "SELECT relname, relkind FROM pg_class WHERE relnamespace = current_schema()::regnamespace "
      "ORDER BY 1",
      "SELECT indexname, tablename, indexdef FROM pg_indexes WHERE schemaname = current_schema() "
      "ORDER BY 1",
      "SELECT conname, conrelid::regclass, contype, pg_get_constraintdef(oid) FROM pg_constraint "
      "WHERE connamespace = current_schema()::regnamespace ORDER BY 1",
      "SELECT sequence_name, data_type, start_value, minimum_value, maximum_value, increment, "
      "cycle_option, pg_get_serial_sequence('imports', 'import_id') "
      "FROM information_schema.sequences WHERE sequence_schema = current_schema()",
      "SELECT version FROM varnel_schema",
  };
  std::string catalog;
  for (std::string_view query : queries) catalog += db.Query(query) + "\n\n";
  return catalog;
}

std::string Refusal(const std::string& uri) {
  const Status status = Open(uri);
  return status.ok() ? "opened" : status.message();
}

TEST(PostgresStoreTest, CreatesTheSchemaOnceAndOpensItAgain) {
  ScratchPostgres server;
  VARNEL_REQUIRE_POSTGRES(server);
  EXPECT_EQ(Refusal(server.uri()), "opened");
  EXPECT_EQ(Refusal(server.uri()), "opened");
  auto db = TestDatabase::Open(server.uri());
  // A second open that inserted its version again would make this answer "2\n2".
  EXPECT_EQ(db->Query("SELECT version FROM varnel_schema"), "2");
  EXPECT_EQ(db->Query("SELECT indexname FROM pg_indexes WHERE tablename = 'calls' ORDER BY 1"),
            "calls_call_key\ncalls_call_start\ncalls_calling_number");
}

TEST(PostgresStoreTest, MakesTheTablesThatVersion2sStatementsMake) {
  ScratchPostgres by_hand;
  VARNEL_REQUIRE_POSTGRES(by_hand);
  ASSERT_EQ(TestDatabase::Open(by_hand.uri())
                ->Query(std::string(kVersion2Schema) + std::string(kLaterTablesSchema)),
            "");
  ScratchPostgres made;
  ASSERT_EQ(Refusal(made.uri()), "opened");
  const std::string expected = Catalog(*TestDatabase::Open(by_hand.uri()));
  // Two empty or failed answers would be equal too, so the text must first begin with a real row:
  // calls sorts before the other tables, and import_id is its first column.
  ASSERT_TRUE(expected.starts_with("calls|1|import_id|bigint|NULL|NO|NULL\n")) << expected;
  EXPECT_EQ(Catalog(*TestDatabase::Open(made.uri())), expected);
  EXPECT_EQ(Refusal(by_hand.uri()), "opened");
}

// A database of version 2 made before the collectors' table gets it from
// the first program that opens it, with no new version, so that the
// programs that do not know the table still load into it; a collectors
// table of another shape is refused.
TEST(PostgresStoreTest, AddsTheCollectorsTableToAVersion2DatabaseWithoutIt) {
  ScratchPostgres made;
  VARNEL_REQUIRE_POSTGRES(made);
  ASSERT_EQ(Refusal(made.uri()), "opened");
  ScratchPostgres older;
  ASSERT_EQ(TestDatabase::Open(older.uri())->Query(kVersion2Schema), "");
  // The hand-written schema has neither flags nor collectors, so this open adds both. The catalog
  // text includes the version, so the equality below also shows that it stayed 2.
  EXPECT_EQ(Refusal(older.uri()), "opened");
  EXPECT_EQ(Catalog(*TestDatabase::Open(older.uri())), Catalog(*TestDatabase::Open(made.uri())));

  ScratchPostgres other;
  // The older database shows that a missing table is no ground for refusal; here it is the
  // one-column collectors table that is.
  ASSERT_EQ(TestDatabase::Open(other.uri())
                ->Query(std::string(kVersion2Schema) + "CREATE TABLE collectors (name text)"),
            "");
  EXPECT_EQ(Refusal(other.uri()), other.uri() +
                                      ": table collectors has another shape than varnel's; the "
                                      "database is left as it is");
}

TEST(PostgresStoreTest, SavesEachCollectorsRow) {
  ScratchPostgres server;
  VARNEL_REQUIRE_POSTGRES(server);
  std::unique_ptr<StoreBackend> store;
  ASSERT_TRUE(OpenPostgresStore(server.uri(), StoreWaits{}, &store, {}).ok());
  // The temporary connection lives until the whole call ends. The first expression gives UTC text
  // whatever the session's time zone; the second takes a moment up to 5 seconds from now() as now,
  // so a last_round_at 3 seconds old passes and one 6 seconds old fails.
  testing::ExpectCollectorRowsSaved(*store, *TestDatabase::Open(server.uri()),
                                    {"to_char({} AT TIME ZONE 'UTC', 'YYYY-MM-DD HH24:MI:SS')",
                                     "abs(extract(epoch FROM {} - now())) <= 5"});
}

TEST(PostgresStoreTest, MigratesAVersion1DatabaseInPlace) {
  ScratchPostgres made;
  VARNEL_REQUIRE_POSTGRES(made);
  ASSERT_EQ(Refusal(made.uri()), "opened");
  // A new database is the measure for the migrated one, down to the names of its indexes and
  // constraints.
  const std::string expected = Catalog(*TestDatabase::Open(made.uri()));

  ScratchPostgres server;
  auto db = TestDatabase::Open(server.uri());
  MakeVersion1(*db);
  std::string notes;
  ASSERT_TRUE(Open(server.uri(), &notes).ok());
  EXPECT_EQ(notes, server.uri() + std::string(testing::kMigrationLine) + "\n");
  EXPECT_EQ(Catalog(*db), expected);
  testing::ExpectMigratedRows(*db);
  // The sequence goes on past the old imports.
  EXPECT_EQ(db->Query("SELECT nextval('imports_import_id_seq')"), "7");
  // Open appends, so the first note must go before the second open; an empty text then shows that
  // a migrated database is not migrated again.
  notes.clear();
  ASSERT_TRUE(Open(server.uri(), &notes).ok());
  EXPECT_EQ(notes, "");
}

// The migration meets a name it needs taken, after it has begun to change
// the tables: it leaves nothing of what it did.
TEST(PostgresStoreTest, AMigrationThatFailsLeavesVersion1AsItWas) {
  ScratchPostgres server;
  VARNEL_REQUIRE_POSTGRES(server);
  auto db = TestDatabase::Open(server.uri());
  // This index has the name of version 2's unique index but covers call_date, so the migration
  // cannot create its own.
  MakeVersion1(*db, "CREATE INDEX calls_call_key ON calls (call_date);");
  const std::string catalog = Catalog(*db);
  const std::string rows = db->Query("SELECT * FROM imports ORDER BY import_id") +
                           db->Query("SELECT * FROM calls ORDER BY import_id, record_offset");
  const std::string refusal = Refusal(server.uri());
  EXPECT_TRUE(refusal.starts_with(server.uri() + ": cannot migrate the calls: ")) << refusal;
  // The index's name in the message shows that the planted clash stopped the migration, and not
  // some other step.
  EXPECT_NE(refusal.find("calls_call_key"), std::string::npos) << refusal;
  // The version is part of this text, so it must be the old one as well.
  EXPECT_EQ(Catalog(*db), catalog);
  EXPECT_EQ(db->Query("SELECT * FROM imports ORDER BY import_id") +
                db->Query("SELECT * FROM calls ORDER BY import_id, record_offset"),
            rows);
}

TEST(PostgresStoreTest, RefusesTablesOfAnotherShapeAndLeavesThemAsTheyWere) {
  struct Case {
    std::string_view sql;
    // The middle of the expected message: the database's URI goes before it, and the closing words
    // after it.
    std::string_view reason;
  };
  // The first case has no varnel_schema, so its calls table counts as foreign. The second claims
  // version 1, but both its tables have other columns; the reason expected is the one for imports.
  // The third has no table but varnel_schema and is refused for its version alone.
  const Case cases[] = {
      {"CREATE TABLE calls (caller text)", "holds a table calls that varnel did not make"},
      {"CREATE TABLE varnel_schema (version integer); INSERT INTO varnel_schema VALUES (1); "
       "CREATE TABLE imports (name text); CREATE TABLE calls (caller text)",
       "table imports has another shape than varnel's"},
      {"CREATE TABLE varnel_schema (version integer); INSERT INTO varnel_schema VALUES (7)",
       "schema version 7, where varnel knows version 2"},
  };
  for (const Case& c : cases) {
    ScratchPostgres server;
    VARNEL_REQUIRE_POSTGRES(server);
    auto db = TestDatabase::Open(server.uri());
    ASSERT_EQ(db->Query(std::string(c.sql)), "");
    // This compares table and column names, which shows a table added, dropped or given other
    // columns; types and rows are not compared.
    const std::string tables =
        "SELECT table_name, column_name FROM information_schema.columns "
        "WHERE table_schema = 'public' ORDER BY 1, 2";
    const std::string before = db->Query(tables);
    EXPECT_EQ(Refusal(server.uri()), "postgresql:///" + server.uri().substr(14) + ": " +
                                         std::string(c.reason) + "; the database is left as it is");
    // The text does not tell the kind of the status, so a second open checks that it counts as
    // refused.
    EXPECT_TRUE(Open(server.uri()).IsRefused());
    EXPECT_EQ(db->Query(tables), before);
  }
}

TEST(PostgresStoreTest, AFailedLoginNamesTheServerButNotThePassword) {
  ScratchPostgres server;
  VARNEL_REQUIRE_POSTGRES(server);
  // The user and password go between the second and third slash of the scratch URI, in place of
  // its first 14 characters. Were the login to succeed, Refusal would give "opened" and the first
  // check below would fail.
  const std::string message =
      Refusal("postgresql://varnel_nobody:Pa55word@/" + server.uri().substr(14));
  EXPECT_TRUE(message.starts_with("postgresql://varnel_nobody@/")) << message;
  EXPECT_NE(message.find("cannot connect: "), std::string::npos) << message;
  // The whole message is searched, since the password could also turn up in the text after "cannot
  // connect: ".
  EXPECT_EQ(message.find("Pa55word"), std::string::npos) << message;
}

}  // namespace
}  // namespace varnel
