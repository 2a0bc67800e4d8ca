// The rows a version-1 database holds after the faults that its loads had,
// and what a migration must make of them, the same for SQLite and
// PostgreSQL.
#ifndef VARNEL_TESTS_STORE_VERSION1_FIXTURE_H_
#define VARNEL_TESTS_STORE_VERSION1_FIXTURE_H_

#include <string>
#include <string_view>

#include "store/test_database.h"

namespace varnel::testing {

// Version 1's tables as their statements were first written out by hand,
// in each dialect: the databases that a migration starts from.
inline constexpr std::string_view kSqliteVersion1Schema = R"sql(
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
inline constexpr std::string_view kPostgresVersion1Schema = R"sql(
CREATE TABLE varnel_schema (version integer NOT NULL);
CREATE TABLE imports (
  import_id bigserial PRIMARY KEY,
  file_name text NOT NULL,
  file_size bigint NOT NULL,
  content_sha256 text NOT NULL,
  options text NOT NULL,
  records bigint NOT NULL DEFAULT 0,
  imported_at timestamptz NOT NULL DEFAULT now(),
  UNIQUE (content_sha256, file_size, options)
);
CREATE INDEX imports_file_name ON imports (file_name);
CREATE TABLE calls (
  import_id bigint NOT NULL,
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
  ic_group text
);
CREATE INDEX calls_call_start ON calls (call_start);
CREATE INDEX calls_calling_number ON calls (calling_number);
INSERT INTO varnel_schema VALUES (1);
)sql";

// INSERT statements of imports and calls rows as version 1 stored them:
// a file loaded, grown, shrunk and loaded again, renamed and grown, a copy
// of a record loaded with an area code, and a file without a header.
std::string Version1Rows();

// What the migration says of them, after the target's name.
inline constexpr std::string_view kMigrationLine =
    ": migrated to schema version 2: 10 calls kept, 8 duplicates removed; the area code was "
    "taken as put before 2 calling numbers that may have begun with it";

// Checks the migrated imports and calls: the first import's row of each call
// stays, each with the key a load of its record makes now.
void ExpectMigratedRows(TestDatabase& db);

}  // namespace varnel::testing

#endif  // VARNEL_TESTS_STORE_VERSION1_FIXTURE_H_
