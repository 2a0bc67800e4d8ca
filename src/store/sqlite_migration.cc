// Version 1 to version 2 in SQLite, whose ALTER TABLE cannot change a
// table's unique keys: the old tables are renamed, the new ones made as a
// new database makes them, and the rows copied over.
#include "store/sqlite_migration.h"

#include <vector>

#include "store/schema.h"
#include "store/schema_sql.h"
#include "store/stored_text.h"

namespace varnel {
namespace {

// varnel_stored_text(x): StoredText for the texts version 1 kept as it was
// given them.
void StoredTextFunction(sqlite3_context* context, int, sqlite3_value** values) {
  // NULL stays NULL, so a column without a value does not become an empty text.
  if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
  const std::string stored =
      StoredText({text, static_cast<std::size_t>(sqlite3_value_bytes(values[0]))});
  // SQLITE_TRANSIENT makes SQLite copy the text at once, since `stored` ends with this function.
  sqlite3_result_text(context, stored.data(), static_cast<int>(stored.size()), SQLITE_TRANSIENT);
}

// Reads version 1's imports under their old table names, so it must run before the tables are
// renamed. Each comes with the lowest record_offset of its calls; the LEFT JOIN keeps an import
// that has no calls.
Status ReadImports(SqliteDatabase& db, std::vector<Version1Import>* imports) {
  Statement select;
  if (Status status = db.Prepare(
          "SELECT i.import_id, i.file_name, i.file_size, i.options, f.first_offset "
          "FROM imports i LEFT JOIN (SELECT import_id, min(record_offset) AS first_offset "
          "FROM calls GROUP BY import_id) f USING (import_id) ORDER BY i.import_id",
          &select);
      !status.ok()) {
    return status;
  }
  int step;
  while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
    sqlite3_stmt* row = select.get();
    Version1Import import;
    import.import_id = sqlite3_column_int64(row, 0);
    import.file_name = ColumnText(row, 1);
    import.file_size = static_cast<std::uint64_t>(sqlite3_column_int64(row, 2));
    import.options = ColumnText(row, 3);
    // NULL means that no call joined the import. Read as a number it would give 0, the same as an
    // offset of 0.
    if (sqlite3_column_type(row, 4) != SQLITE_NULL) {
      import.first_offset = static_cast<std::uint64_t>(sqlite3_column_int64(row, 4));
    }
    imports->push_back(std::move(import));
  }
  if (step != SQLITE_DONE) return db.Failure("cannot read the imports");
  return Status::Ok();
}

// Carries the imports over under their old import_id, which the calls still refer to.
// MigrateImport works the names out in C++, so they pass through a temporary table that the last
// INSERT joins to imports_v1. That INSERT calls varnel_stored_text, which must be registered by
// then.
Status CopyImports(SqliteDatabase& db, const std::vector<Version1Import>& imports) {
  if (Status status = db.Execute(
          "CREATE TEMP TABLE migrated_imports (import_id INTEGER PRIMARY KEY, file_name TEXT, "
          "file_name_escaped TEXT, name_tag TEXT)",
          "cannot migrate the imports");
      !status.ok()) {
    return status;
  }
  Statement insert;
  if (Status status = db.Prepare("INSERT INTO migrated_imports VALUES (?1, ?2, ?3, ?4)", &insert);
      !status.ok()) {
    return status;
  }
  for (const Version1Import& import : imports) {
    const MigratedImport migrated = MigrateImport(import);
    sqlite3_bind_int64(insert.get(), 1, import.import_id);
    // The string_view is spelled out because a std::string converts to both overloads of BindText,
    // which would make the call ambiguous.
    BindText(insert.get(), 2, std::string_view(migrated.file_name));
    BindText(insert.get(), 3, std::string_view(migrated.file_name_escaped));
    BindText(insert.get(), 4, std::string_view(migrated.name_tag));
    if (Status status = db.Run(insert.get(), "cannot migrate the imports"); !status.ok()) {
      return status;
    }
  }
  return db.Execute(
      "INSERT INTO imports (import_id, file_name, file_size, content_sha256, options, records, "
      "imported_at, exchange, name_tag, file_name_escaped) "
      "SELECT v.import_id, m.file_name, v.file_size, v.content_sha256, "
      "varnel_stored_text(v.options), v.records, v.imported_at, '', m.name_tag, "
      "m.file_name_escaped FROM imports_v1 v JOIN migrated_imports m USING (import_id)",
      "cannot migrate the imports");
}

// Every call's key, in temp.call_keys by import and offset.
Status KeyCalls(SqliteDatabase& db, Version1Keys& keys) {
  // WITHOUT ROWID keeps the rows in the order of import and offset, the pair by which the copy of
  // the calls looks each key up. A second row with the same pair would fail the INSERT.
  if (Status status = db.Execute(
          "CREATE TEMP TABLE call_keys (import_id INTEGER, record_offset INTEGER, "
          "call_key TEXT NOT NULL, PRIMARY KEY (import_id, record_offset)) WITHOUT ROWID",
          "cannot key the calls");
      !status.ok()) {
    return status;
  }
  Statement select;
  Statement insert;
  // The calls reach keys.Key() grouped by source file, and within a file by import and then by
  // offset.
  if (Status status = db.Prepare(
          "SELECT import_id, source_file, record_offset, call_date, call_time, calling_number, "
          "called_number, duration_s, units, og_group, ic_group FROM calls_v1 "
          "ORDER BY source_file, import_id, record_offset",
          &select);
      !status.ok()) {
    return status;
  }
  if (Status status = db.Prepare("INSERT INTO call_keys VALUES (?1, ?2, ?3)", &insert);
      !status.ok()) {
    return status;
  }
  int step;
  while ((step = sqlite3_step(select.get())) == SQLITE_ROW) {
    sqlite3_stmt* row = select.get();
    Version1Call call;
    call.import_id = sqlite3_column_int64(row, 0);
    call.source_file = ColumnText(row, 1);
    call.record_offset = static_cast<std::uint64_t>(sqlite3_column_int64(row, 2));
    call.call_date = ColumnText(row, 3);
    call.call_time = ColumnText(row, 4);
    call.calling_number = ColumnText(row, 5);
    call.called_number = ColumnText(row, 6);
    call.duration_s = static_cast<std::uint64_t>(sqlite3_column_int64(row, 7));
    call.units = static_cast<std::uint64_t>(sqlite3_column_int64(row, 8));
    call.og_group = ColumnText(row, 9);
    call.ic_group = ColumnText(row, 10);
    // The key is made and stored before the next step, which ends the texts that ColumnText gave
    // for this row.
    const CallKey key = keys.Key(call);
    sqlite3_bind_int64(insert.get(), 1, call.import_id);
    sqlite3_bind_int64(insert.get(), 2, static_cast<sqlite3_int64>(call.record_offset));
    BindText(insert.get(), 3, KeyText(key));
    if (Status status = db.Run(insert.get(), "cannot key the calls"); !status.ok()) return status;
  }
  if (step != SQLITE_DONE) return db.Failure("cannot read the calls");
  return Status::Ok();
}

Status Count(SqliteDatabase& db, const char* sql, std::uint64_t* count) {
  Statement select;
  if (Status status = db.Prepare(sql, &select); !status.ok()) return status;
  // A count(*) without GROUP BY gives a row even for an empty table, so anything else is a
  // failure.
  if (sqlite3_step(select.get()) != SQLITE_ROW) return db.Failure("cannot count the calls");
  *count = static_cast<std::uint64_t>(sqlite3_column_int64(select.get(), 0));
  return Status::Ok();
}

}  // namespace

// Each step needs the ones before it: the imports are read under the old names, the rename frees
// those names for the new tables, the SQL function exists before the copies that call it, and the
// keys are complete before the calls are joined to them. A failure returns at once and leaves the
// transaction open for the caller to roll back.
Status MigrateSqliteVersion1(SqliteDatabase& db, MigrationCounts* counts) {
  std::vector<Version1Import> imports;
  if (Status status = ReadImports(db, &imports); !status.ok()) return status;
  // Index names belong to the whole database: the old ones go first.
  if (Status status = db.Execute(
          "ALTER TABLE imports RENAME TO imports_v1; ALTER TABLE calls RENAME TO calls_v1; "
          "DROP INDEX imports_file_name; DROP INDEX calls_call_start; "
          "DROP INDEX calls_calling_number;",
          "cannot migrate the tables");
      !status.ok()) {
    return status;
  }
  // user_version lies in the database file's header and so belongs to the transaction: a rollback
  // takes it back along with the tables.
  if (Status status = db.Execute(CreateTable(kSqliteDialect, kImportsTable) +
                                     CreateTable(kSqliteDialect, kCallsTable) +
                                     "PRAGMA user_version = " + std::to_string(kSchemaVersion),
                                 "cannot create the tables");
      !status.ok()) {
    return status;
  }
  // The function belongs to this connection alone and is not written to the file.
  if (sqlite3_create_function_v2(db.get(), "varnel_stored_text", 1,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, StoredTextFunction,
                                 nullptr, nullptr, nullptr) != SQLITE_OK) {
    return db.Failure("cannot migrate the tables");
  }
  if (Status status = CopyImports(db, imports); !status.ok()) return status;
  Version1Keys keys(imports);
  if (Status status = KeyCalls(db, keys); !status.ok()) return status;
  // Read after KeyCalls, when every call has gone through keys.Key().
  counts->ambiguous_numbers = keys.ambiguous_numbers();

  // In the order they were loaded: of the calls with one key, the first
  // import's stays.
  const std::string copy =
      "INSERT INTO calls (" + ColumnList(kCallsTable) +
      ") SELECT c.import_id, '', varnel_stored_text(c.source_file), c.record_offset, "
      "varnel_stored_text(c.section_tag), varnel_stored_text(c.call_date), c.call_time, "
      "c.call_start, varnel_stored_text(c.calling_number), c.called_number, c.duration_s, "
      "c.units, c.og_group, c.ic_group, k.call_key "
      "FROM calls_v1 c JOIN call_keys k USING (import_id, record_offset) "
      "WHERE true ORDER BY c.import_id, c.record_offset ON CONFLICT DO NOTHING";
  // ColumnList names the columns in kCallsTable's order, and the SELECT must give its values in
  // the same order. WHERE true lets SQLite's parser take the later ON as the conflict clause and
  // not as the condition of a join.
  if (Status status = db.Execute(copy, "cannot migrate the calls"); !status.ok()) return status;
  std::uint64_t before = 0;
  if (Status status = Count(db, "SELECT count(*) FROM calls_v1", &before); !status.ok()) {
    return status;
  }
  if (Status status = Count(db, "SELECT count(*) FROM calls", &counts->kept); !status.ok()) {
    return status;
  }
  // Every old call has a key row to join, so what is missing from the new table is what ON
  // CONFLICT passed over: 1000 calls before and 990 kept make 10 removed.
  counts->removed = before - counts->kept;
  // records is counted anew from the calls that stayed. If imports 1 and 2 held the same 100 calls
  // by key, import 1 gets 100, and import 2, absent from call_counts, gets 0 through coalesce. The
  // old tables are dropped last, once nothing reads them.
  return db.Execute(
      "CREATE TEMP TABLE call_counts (import_id INTEGER PRIMARY KEY, calls INTEGER NOT NULL); "
      "INSERT INTO call_counts SELECT import_id, count(*) FROM calls GROUP BY import_id; "
      "UPDATE imports SET records = coalesce((SELECT calls FROM call_counts "
      "WHERE call_counts.import_id = imports.import_id), 0); "
      "DROP TABLE calls_v1; DROP TABLE imports_v1; DROP TABLE temp.migrated_imports; "
      "DROP TABLE temp.call_keys; DROP TABLE temp.call_counts;",
      "cannot migrate the tables");
}

}  // namespace varnel
