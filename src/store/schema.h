// The tables of a varnel database, described once: each dialect's CREATE
// statements, the shape check of an old database and the column lists of the
// loads are all made from these constants.
#ifndef VARNEL_STORE_SCHEMA_H_
#define VARNEL_STORE_SCHEMA_H_

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace varnel {

// The version a database of this shape carries. A version-1 database is
// brought to it in place (schema_migration.h); any other is refused.
inline constexpr int kSchemaVersion = 2;

// What a column holds; each dialect has its own name for it.
enum class ColumnType { kInteger, kText, kTimestamp, kTimestampWithZone };
inline constexpr std::size_t kColumnTypes = 4;

// What a column holds when a row gives it nothing.
enum class ColumnDefault { kNone, kZero, kNow, kEmpty };
inline constexpr std::size_t kColumnDefaults = 4;

enum ColumnFlag : unsigned {
  kNotNull = 1,
  // The table's primary key, numbered by the database as rows are added.
  kRowKey = 2,
  // Sorted and compared byte by byte: the column holds digits, not words.
  kByteOrder = 4,
  // The call key is made of the column's value (call_key.h), or is the
  // column: every copy of a call holds the same value in it.
  kKeyPart = 8,
};

struct ColumnShape {
  std::string_view name;
  ColumnType type;
  unsigned flags = 0;
  ColumnDefault default_value = ColumnDefault::kNone;
  // The schema version that added the column.
  int since = 1;
};

struct IndexShape {
  std::string_view name;
  std::string_view columns;  // as a CREATE INDEX lists them
  bool unique = false;
};

struct TableShape {
  std::string_view name;
  std::span<const ColumnShape> columns;
  std::span<const std::string_view> unique_keys;  // each a column list
  std::span<const IndexShape> indexes;
  // Made in a database of this version that lacks it, by whichever program
  // opens it first, with no new version: a program that does not know the
  // table still loads into the database, so that the collectors of many
  // sites need not all be upgraded at once.
  bool made_when_missing = false;
};

inline constexpr ColumnShape kImportsColumns[] = {
    {"import_id", ColumnType::kInteger, kRowKey},
    {"file_name", ColumnType::kText, kNotNull},
    {"file_size", ColumnType::kInteger, kNotNull},
    {"content_sha256", ColumnType::kText, kNotNull},
    {"options", ColumnType::kText, kNotNull},
    {"records", ColumnType::kInteger, kNotNull, ColumnDefault::kZero},
    {"imported_at", ColumnType::kTimestampWithZone, kNotNull, ColumnDefault::kNow},
    // Version 2's columns come last, where ALTER TABLE adds them to a
    // version-1 table.
    {"exchange", ColumnType::kText, kNotNull, ColumnDefault::kEmpty, 2},
    // The tag that a section without a day and month in its header took from
    // the file's name, which then shaped its records as much as its bytes
    // did; empty when every header has its own.
    {"name_tag", ColumnType::kText, kNotNull, ColumnDefault::kEmpty, 2},
    // file_name is valid UTF-8, any other byte of the name replaced by
    // U+FFFD; this keeps the name's bytes apart (stored_text.h).
    {"file_name_escaped", ColumnType::kText, kNotNull, ColumnDefault::kNone, 2},
};
inline constexpr std::string_view kImportsUniqueKeys[] = {
    "content_sha256, file_size, options, name_tag"};
inline constexpr IndexShape kImportsIndexes[] = {{"imports_file_name", "file_name"}};

inline constexpr ColumnShape kCallsColumns[] = {
    {"import_id", ColumnType::kInteger, kNotNull},
    {"exchange", ColumnType::kText, kNotNull | kKeyPart, ColumnDefault::kEmpty, 2},
    {"source_file", ColumnType::kText, kNotNull},
    {"record_offset", ColumnType::kInteger, kNotNull},
    {"section_tag", ColumnType::kText, kNotNull},
    {"call_date", ColumnType::kText, kNotNull | kKeyPart},
    {"call_time", ColumnType::kText, kNotNull | kKeyPart},
    {"call_start", ColumnType::kTimestamp},
    // Behind the area code, where the key has the number before it: a call
    // holds the same number wherever the same code was given.
    {"calling_number", ColumnType::kText, kNotNull | kByteOrder | kKeyPart},
    {"called_number", ColumnType::kText, kNotNull | kByteOrder | kKeyPart},
    {"duration_s", ColumnType::kInteger, kNotNull | kKeyPart},
    {"units", ColumnType::kInteger, kNotNull | kKeyPart},
    {"og_group", ColumnType::kText, kKeyPart},
    {"ic_group", ColumnType::kText, kKeyPart},
    // What the call is, whatever file it came in (call_key.h).
    {"call_key", ColumnType::kText, kNotNull | kByteOrder | kKeyPart, ColumnDefault::kNone, 2},
};
inline constexpr IndexShape kCallsIndexes[] = {
    {"calls_call_start", "call_start"},
    {"calls_calling_number", "calling_number"},
    {"calls_call_key", "call_key", true},
};
// The calls by their load and offset, the order in which a read gives them
// back. Made by the first read of a database that lacks it, not with the
// tables: a database that is never read back pays nothing for it in its
// loads.
inline constexpr IndexShape kCallsReadIndex = {"calls_import_offset", "import_id, record_offset"};

// One row per collector (--watch), which it keeps up to date: a site whose
// last_round_at is old has stopped reporting. last_round_at is the
// database's clock, so that a site's own clock cannot make it look alive;
// started_at and last_error_at are the collector's.
inline constexpr ColumnShape kCollectorsColumns[] = {
    {"name", ColumnType::kText, kNotNull},
    {"host", ColumnType::kText, kNotNull},
    {"folder", ColumnType::kText, kNotNull},
    {"exchange", ColumnType::kText, kNotNull, ColumnDefault::kEmpty},
    {"started_at", ColumnType::kTimestampWithZone, kNotNull},
    {"last_round_at", ColumnType::kTimestampWithZone, kNotNull, ColumnDefault::kNow},
    {"files_loaded", ColumnType::kInteger, kNotNull, ColumnDefault::kZero},
    {"records_loaded", ColumnType::kInteger, kNotNull, ColumnDefault::kZero},
    {"last_error", ColumnType::kText},
    {"last_error_at", ColumnType::kTimestampWithZone},
};
inline constexpr std::string_view kCollectorsUniqueKeys[] = {"name"};

// The findings of the rules that flag unusual traffic, each once: a finding
// that grows with a later load brings its row up to date.
inline constexpr ColumnShape kFlagsColumns[] = {
    {"import_id", ColumnType::kInteger, kNotNull},
    {"rule", ColumnType::kText, kNotNull},
    {"calling_number", ColumnType::kText, kNotNull | kByteOrder},
    {"first_call", ColumnType::kTimestamp, kNotNull},
    {"last_call", ColumnType::kTimestamp, kNotNull},
    {"calls", ColumnType::kInteger, kNotNull},
    {"duration_s", ColumnType::kInteger, kNotNull},
    {"units", ColumnType::kInteger, kNotNull},
    {"detail", ColumnType::kText, kNotNull},
};
// A finding's day, night or call holds its first call: two findings of one
// rule and number never share one.
inline constexpr std::string_view kFlagsUniqueKeys[] = {"rule, calling_number, first_call"};

inline constexpr TableShape kImportsTable = {"imports", kImportsColumns, kImportsUniqueKeys,
                                             kImportsIndexes};
inline constexpr TableShape kCallsTable = {"calls", kCallsColumns, {}, kCallsIndexes};
inline constexpr TableShape kFlagsTable = {"flags", kFlagsColumns, kFlagsUniqueKeys, {}, true};
inline constexpr TableShape kCollectorsTable = {
    "collectors", kCollectorsColumns, kCollectorsUniqueKeys, {}, true};

// In the order they are created.
inline constexpr std::array<TableShape, 4> kTables = {kImportsTable, kCallsTable, kFlagsTable,
                                                      kCollectorsTable};

// How one database system spells the schema.
struct DialectShape {
  // By ColumnType, as the system's catalog reports the type of a column.
  std::array<std::string_view, kColumnTypes> types;
  // What a kRowKey column is declared with in place of its type.
  std::string_view row_key;
  // By ColumnDefault.
  std::array<std::string_view, kColumnDefaults> defaults;
  // The clause a kByteOrder column is declared with; empty where bytes are
  // how the system compares texts anyway.
  std::string_view byte_order;
  // What a kNotNull column is declared with, where a column takes NULL
  // unless told otherwise.
  std::string_view not_null = " NOT NULL";
  // The type that wraps the type of a column without kNotNull, where a
  // column takes no NULL unless its type says so; empty elsewhere.
  std::string_view nullable = "";
  // What a statement's numbered parameter starts with: ?1 or $1.
  char parameter = '?';

  std::string_view TypeName(ColumnType type) const { return types[static_cast<std::size_t>(type)]; }
  std::string_view DefaultValue(ColumnDefault value) const {
    return defaults[static_cast<std::size_t>(value)];
  }
};

// SQLite keeps times as text; its INTEGER PRIMARY KEY is the row's own number.
inline constexpr DialectShape kSqliteDialect = {
    .types = {"INTEGER", "TEXT", "TEXT", "TEXT"},
    .row_key = "INTEGER PRIMARY KEY",
    .defaults = {"", "0", "(strftime('%Y-%m-%d %H:%M:%S', 'now'))", "''"},
    .byte_order = "",
    .parameter = '?',
};

// PostgreSQL's names are information_schema's, which CREATE TABLE takes too.
// The numbers are compared as bytes whatever the database's own collation.
inline constexpr DialectShape kPostgresDialect = {
    .types = {"bigint", "text", "timestamp without time zone", "timestamp with time zone"},
    .row_key = "bigserial PRIMARY KEY",
    .defaults = {"", "0", "now()", "''"},
    .byte_order = "COLLATE \"C\"",
    .parameter = '$',
};

// ClickHouse's names, as system.columns reports them. A call's start is its
// record's date and time as they stand, taken as UTC so that no time zone
// moves them; imported_at is a moment, in the server's zone. import_id is
// made by the loader, as ClickHouse numbers no rows.
inline constexpr DialectShape kClickHouseDialect = {
    .types = {"Int64", "String", "DateTime('UTC')", "DateTime"},
    .row_key = "Int64",
    .defaults = {"", "0", "now()", "''"},
    .byte_order = "",
    .not_null = "",
    .nullable = "Nullable",
};

// ClickHouse has no unique keys and no transactions. Each table is a
// ReplacingMergeTree instead: rows of the same sorting key are one row,
// which the server's merges, and FINAL in a read, make of them. Of those
// rows the one of the highest version column stays. The imports and the
// calls have load_version besides their columns, which falls with the time
// of a load, so the first load's row is the one kept; a collector's row is
// the one of its latest round, and a finding's the one of its latest save.
struct ClickHouseColumn {
  std::string_view name;
  std::string_view type;
};
inline constexpr ClickHouseColumn kLoadVersion[] = {{"load_version", "UInt64"}};
// A finding is one per rule, number and period, whatever its first call.
inline constexpr ClickHouseColumn kFlagVersion[] = {{"period_start", "DateTime('UTC')"},
                                                    {"saved_version", "UInt64"}};

struct ClickHouseEngine {
  std::string_view table;
  std::string_view partition;    // empty for none
  std::string_view sorting_key;  // as system.tables reports it
  std::string_view version;      // a column of the table's, or of `added`
  // The table's columns besides its shape's, last.
  std::span<const ClickHouseColumn> added = {};
};

// The imports are one per content: the unique key of the other systems.
// A call is one per key; calls lie together by exchange and day. A call
// whose date is no calendar date goes to partition 0, as ClickHouse would
// read it as another day, and so put it in a month not its own.
// In the order of kTables.
inline constexpr std::array<ClickHouseEngine, kTables.size()> kClickHouseEngines = {{
    {"imports", "", kImportsUniqueKeys[0], "load_version", kLoadVersion},
    {"calls",
     "if(toString(toDateOrZero(replaceAll(call_date, '/', '-'))) = replaceAll(call_date, '/', "
     "'-'), toYYYYMM(toDateOrZero(replaceAll(call_date, '/', '-'))), 0)",
     "exchange, call_date, calling_number, call_key", "load_version", kLoadVersion},
    {"flags", "", "rule, calling_number, period_start", "saved_version", kFlagVersion},
    {"collectors", "", kCollectorsUniqueKeys[0], "last_round_at"},
}};

}  // namespace varnel

#endif  // VARNEL_STORE_SCHEMA_H_
