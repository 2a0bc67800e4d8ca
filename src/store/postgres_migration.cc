// Version 1 to version 2 in PostgreSQL: imports is altered in place, which
// keeps its sequence of import ids, and calls is made anew, as a new
// database makes it, from the old rows and their keys.
#include "store/postgres_migration.h"

#include <string>
#include <vector>

#include "store/call_row.h"
#include "store/schema.h"
#include "store/schema_sql.h"

namespace varnel {
namespace {

// Calls are read for their keys this many at a time.
constexpr int kFetchRows = 10000;

// stoull throws on text without digits, outside the Status returns, so the text has to be a
// number. It reads "-1" as 18446744073709551615 instead of failing, which is why ReadImports tests
// for that text first.
std::uint64_t Number(std::string_view text) { return std::stoull(std::string(text)); }

// Has to run while the old table is still named calls. The left join keeps an import that has no
// calls; -1 stands for its missing offset.
Status ReadImports(PostgresSession& session, std::vector<Version1Import>* imports) {
  Result result;
  if (Status status = session.Run(
          "SELECT i.import_id, i.file_name, i.file_size, i.options, coalesce(f.first_offset, -1) "
          "FROM imports i LEFT JOIN (SELECT import_id, min(record_offset) AS first_offset "
          "FROM calls GROUP BY import_id) f USING (import_id) ORDER BY i.import_id",
          {}, PGRES_TUPLES_OK, "cannot read the imports", &result);
      !status.ok()) {
    return status;
  }
  for (int row = 0; row < session.pq().ntuples(result.get()); ++row) {
    Version1Import import;
    import.import_id = std::stoll(std::string(session.Value(result.get(), row, 0)));
    import.file_name = session.Value(result.get(), row, 1);
    import.file_size = Number(session.Value(result.get(), row, 2));
    import.options = session.Value(result.get(), row, 3);
    const std::string_view first = session.Value(result.get(), row, 4);
    // 0 is a real offset, the start of the file, so the mark for "no calls" is negative;
    // first_offset then keeps its default.
    if (first != "-1") import.first_offset = Number(first);
    imports->push_back(std::move(import));
  }
  return Status::Ok();
}

// Copies `data`, lines of COPY's text format, into `table`.
Status Copy(PostgresSession& session, std::string_view table, std::string_view data,
            std::string_view doing) {
  if (Status status = session.StartCopy("COPY " + std::string(table) + " FROM STDIN", doing);
      !status.ok()) {
    return status;
  }
  // The COPY is ended even when sending failed, with an error text that makes the server give it
  // up. Of two failures the earlier one, from PutCopy, is returned, as the second follows from it.
  Status status = session.PutCopy(data, doing);
  Status ended = session.EndCopy(status.ok() ? nullptr : "the migration failed", doing);
  return status.ok() ? ended : status;
}

// The order matters: the columns are added, filled from the migrated names, and then set NOT NULL,
// because rows that exist have no value for them at first. The unique keys are exchanged last,
// once the new columns hold their values.
Status AlterImports(PostgresSession& session, const std::vector<Version1Import>& imports) {
  std::string alter = "ALTER TABLE imports";
  std::string not_null = "ALTER TABLE imports";
  const char* separator = " ";
  // One pass writes both statements, so they name the same columns. With columns a and b, not_null
  // ends as "ALTER TABLE imports ALTER COLUMN a SET NOT NULL, ALTER COLUMN b SET NOT NULL". A
  // further column with since 2 needs a value in the UPDATE below too, or NOT NULL fails on old
  // rows.
  for (const ColumnShape& column : kImportsTable.columns) {
    if (column.since != 2) continue;
    alter += separator;
    alter += "ADD COLUMN ";
    AppendColumn(kPostgresDialect, column, false, alter);
    not_null += separator;
    not_null += "ALTER COLUMN " + std::string(column.name) + " SET NOT NULL";
    separator = ", ";
  }
  if (Status status = session.Execute(alter, "cannot migrate the imports"); !status.ok()) {
    return status;
  }
  std::string rows;
  // One line for an import: id, escaped name and tag, with tabs between and a newline after. The
  // two texts go through AppendCopyText because a raw tab, newline or backslash would be read as
  // part of COPY's format; the id is digits and needs no escaping.
  for (const Version1Import& import : imports) {
    const MigratedImport migrated = MigrateImport(import);
    rows += std::to_string(import.import_id) + '\t';
    AppendCopyText(migrated.file_name_escaped, rows);
    rows += '\t';
    AppendCopyText(migrated.name_tag, rows);
    rows += '\n';
  }
  // ON COMMIT DROP relies on the caller's open transaction: without one the table would be gone as
  // soon as this statement ended, before the COPY could fill it.
  if (Status status = session.Execute(
          "CREATE TEMP TABLE migrated_imports (import_id bigint, file_name_escaped text, "
          "name_tag text) ON COMMIT DROP",
          "cannot migrate the imports");
      !status.ok()) {
    return status;
  }
  if (Status status = Copy(session, "migrated_imports", rows, "cannot migrate the imports");
      !status.ok()) {
    return status;
  }
  // A single join writes the values for the whole table, instead of one statement sent per import.
  if (Status status = session.Execute(
          "UPDATE imports i SET file_name_escaped = m.file_name_escaped, name_tag = m.name_tag "
          "FROM migrated_imports m WHERE i.import_id = m.import_id",
          "cannot migrate the imports");
      !status.ok()) {
    return status;
  }
  if (Status status = session.Execute(not_null, "cannot migrate the imports"); !status.ok()) {
    return status;
  }
  // Version 1's unique key, by the name the server gave it, makes way for
  // this version's.
  Result unique;
  // quote_ident makes the name fit to be put into the ALTER below, whatever characters it has.
  // contype 'u' picks unique constraints alone, so the primary key is left as it is.
  if (Status status = session.Run("SELECT quote_ident(conname) FROM pg_constraint "
                                  "WHERE conrelid = 'imports'::regclass AND contype = 'u'",
                                  {}, PGRES_TUPLES_OK, "cannot migrate the imports", &unique);
      !status.ok()) {
    return status;
  }
  std::string keys = "ALTER TABLE imports";
  // The first loop may have left the separator at a comma, so it starts again. It then runs on
  // through both loops: one old constraint x and one new key k give "ALTER TABLE imports DROP
  // CONSTRAINT x, ADD UNIQUE (k)".
  separator = " ";
  for (int row = 0; row < session.pq().ntuples(unique.get()); ++row) {
    keys += separator;
    keys += "DROP CONSTRAINT " + std::string(session.Value(unique.get(), row, 0));
    separator = ", ";
  }
  for (std::string_view key : kImportsTable.unique_keys) {
    keys += separator;
    keys += "ADD UNIQUE (" + std::string(key) + ")";
    separator = ", ";
  }
  return session.Execute(keys, "cannot migrate the imports");
}

// Every call's key, in call_keys by import and offset.
Status KeyCalls(PostgresSession& session, Version1Keys& keys) {
  // Both statements go in one text, which Run allows as there are no parameters. The cursor, like
  // the temporary table, lives no longer than the open transaction. Its ORDER BY sets the order in
  // which keys.Key sees the calls: by source file, then import, then offset.
  if (Status status = session.Execute(
          "CREATE TEMP TABLE call_keys (import_id bigint, record_offset bigint, "
          "call_key text COLLATE \"C\") ON COMMIT DROP; "
          "DECLARE version1_calls NO SCROLL CURSOR FOR SELECT import_id, source_file, "
          "record_offset, call_date, call_time, calling_number, called_number, duration_s, "
          "units, coalesce(og_group, ''), coalesce(ic_group, '') FROM calls_v1 "
          "ORDER BY source_file, import_id, record_offset",
          "cannot key the calls");
      !status.ok()) {
    return status;
  }
  const std::string fetch = "FETCH " + std::to_string(kFetchRows) + " FROM version1_calls";
  // Batches keep memory bounded by kFetchRows. 25,000 calls take four fetches: 10,000, 10,000,
  // 5,000 and an empty one that ends the loop. A batch is held whole before its COPY starts, so
  // the cursor and the COPY can take turns on one connection.
  for (;;) {
    Result result;
    if (Status status = session.Run(fetch, {}, PGRES_TUPLES_OK, "cannot read the calls", &result);
        !status.ok()) {
      return status;
    }
    const PGresult* rows = result.get();
    const int count = session.pq().ntuples(rows);
    if (count == 0) break;
    std::string data;
    for (int row = 0; row < count; ++row) {
      Version1Call call;
      const std::string_view import_id = session.Value(rows, row, 0);
      const std::string_view offset = session.Value(rows, row, 2);
      call.import_id = std::stoll(std::string(import_id));
      call.source_file = session.Value(rows, row, 1);
      call.record_offset = Number(offset);
      call.call_date = session.Value(rows, row, 3);
      call.call_time = session.Value(rows, row, 4);
      call.calling_number = session.Value(rows, row, 5);
      call.called_number = session.Value(rows, row, 6);
      call.duration_s = Number(session.Value(rows, row, 7));
      call.units = Number(session.Value(rows, row, 8));
      call.og_group = session.Value(rows, row, 9);
      call.ic_group = session.Value(rows, row, 10);
      const CallKey key = keys.Key(call);
      // The id and offset go back as the text the server sent. KeyText is added without
      // AppendCopyText, so a key must not contain a tab, newline or backslash.
      data.append(import_id).append(1, '\t').append(offset).append(1, '\t');
      data.append(KeyText(key)).append(1, '\n');
    }
    if (Status status = Copy(session, "call_keys", data, "cannot key the calls"); !status.ok()) {
      return status;
    }
  }
  // PostgreSQL refuses to drop a table that an open cursor still reads, and calls_v1 is dropped at
  // the end. Autovacuum does not reach temporary tables, so ANALYZE gives the planner its figures
  // for the join on call_keys.
  return session.Execute("CLOSE version1_calls; ANALYZE call_keys", "cannot key the calls");
}

// `sql` must be an ungrouped count(*), which gives one row even for an empty table; row 0 is read
// without a check.
Status Count(PostgresSession& session, std::string_view sql, std::uint64_t* count) {
  Result result;
  if (Status status = session.Run(sql, {}, PGRES_TUPLES_OK, "cannot count the calls", &result);
      !status.ok()) {
    return status;
  }
  *count = Number(session.Value(result.get(), 0, 0));
  return Status::Ok();
}

}  // namespace

Status MigratePostgresVersion1(PostgresSession& session, MigrationCounts* counts) {
  std::vector<Version1Import> imports;
  if (Status status = ReadImports(session, &imports); !status.ok()) return status;
  if (Status status = AlterImports(session, imports); !status.ok()) return status;
  // Index names belong to the whole schema: the old ones go first.
  if (Status status =
          session.Execute("ALTER TABLE calls RENAME TO calls_v1; DROP INDEX calls_call_start, "
                          "calls_calling_number; " +
                              CreateTable(kPostgresDialect, kCallsTable),
                          "cannot migrate the calls");
      !status.ok()) {
    return status;
  }
  // Built from the imports as ReadImports found them, before the calls go through it. Its count of
  // ambiguous numbers is taken after KeyCalls, when the whole of calls_v1 has been keyed.
  Version1Keys keys(imports);
  if (Status status = KeyCalls(session, keys); !status.ok()) return status;
  counts->ambiguous_numbers = keys.ambiguous_numbers();
  // In the order they were loaded: of the calls with one key, the first
  // import's stays.
  const std::string copy =
      "INSERT INTO calls (" + ColumnList(kCallsTable) +
      ") SELECT c.import_id, '', c.source_file, c.record_offset, c.section_tag, c.call_date, "
      "c.call_time, c.call_start, c.calling_number, c.called_number, c.duration_s, c.units, "
      "c.og_group, c.ic_group, k.call_key "
      "FROM calls_v1 c JOIN call_keys k USING (import_id, record_offset) "
      "ORDER BY c.import_id, c.record_offset ON CONFLICT DO NOTHING";
  // The select list has to follow the column order of kCallsTable, as the values are matched by
  // place. A conflict is skipped without an error: if imports 3 and 5 hold a call with the same
  // key, the row of 3 goes in first and that of 5 is left out.
  if (Status status = session.Execute(copy, "cannot migrate the calls"); !status.ok()) {
    return status;
  }
  std::uint64_t before = 0;
  if (Status status = Count(session, "SELECT count(*) FROM calls_v1", &before); !status.ok()) {
    return status;
  }
  if (Status status = Count(session, "SELECT count(*) FROM calls", &counts->kept); !status.ok()) {
    return status;
  }
  // What the conflicts left out: 1,000 old calls and 990 kept give 10 removed. Both counts are
  // taken before calls_v1 is dropped below.
  counts->removed = before - counts->kept;
  // Two updates are needed because the grouped count has no row for an import that lost all its
  // calls; the first one sets those to 0. The version is written last, in the same transaction as
  // the rest.
  return session.Execute(
      "UPDATE imports i SET records = 0 "
      "WHERE NOT EXISTS (SELECT 1 FROM calls c WHERE c.import_id = i.import_id); "
      "UPDATE imports i SET records = c.calls FROM (SELECT import_id, count(*) AS calls "
      "FROM calls GROUP BY import_id) c WHERE i.import_id = c.import_id; "
      "DROP TABLE calls_v1; UPDATE varnel_schema SET version = " +
          std::to_string(kSchemaVersion),
      "cannot migrate the tables");
}

}  // namespace varnel
