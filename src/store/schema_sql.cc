// Writes the schema's constants out as SQL. Every name comes from schema.h,
// none from outside, so none needs quoting.
#include "store/schema_sql.h"

namespace varnel {

// A row key takes the dialect's row_key text in place of its type, and is not wrapped even where
// the dialect has a nullable type. With kClickHouseDialect, og_group, which lacks kNotNull, gives
// Nullable(String), while call_key gives plain String.
std::string ColumnTypeName(const DialectShape& dialect, const ColumnShape& column) {
  const std::string_view type =
      (column.flags & kRowKey) != 0 ? dialect.row_key : dialect.TypeName(column.type);
  if (dialect.nullable.empty() || (column.flags & (kNotNull | kRowKey)) != 0) {
    return std::string(type);
  }
  return std::string(dialect.nullable) + '(' + std::string(type) + ')';
}

// The clauses go out in a fixed order: name, type, collation, NOT NULL, default. With
// kPostgresDialect the column records gives "records bigint NOT NULL DEFAULT 0".
void AppendColumn(const DialectShape& dialect, const ColumnShape& column, bool not_null,
                  std::string& out) {
  out += column.name;
  out += ' ';
  out += ColumnTypeName(dialect, column);
  if ((column.flags & kByteOrder) != 0 && !dialect.byte_order.empty()) {
    out += ' ';
    out += dialect.byte_order;
  }
  if (not_null && (column.flags & kNotNull) != 0) out += dialect.not_null;
  if (column.default_value != ColumnDefault::kNone) {
    out += " DEFAULT ";
    out += dialect.DefaultValue(column.default_value);
  }
}

// The table's columns, one a line; gives the separator that goes before what
// follows them.
const char* AppendColumns(const DialectShape& dialect, const TableShape& table, std::string& out) {
  const char* separator = "";
  for (const ColumnShape& column : table.columns) {
    out += separator;
    out += "  ";
    AppendColumn(dialect, column, true, out);
    separator = ",\n";
  }
  // The separator is handed back unwritten, so that a table with nothing after its columns gets no
  // comma before the closing parenthesis, which SQL would refuse.
  return separator;
}

std::string CreateTable(const DialectShape& dialect, const TableShape& table, bool if_missing) {
  // The same words go to CreateIndex as `how`, so the table and its indexes are guarded alike.
  // Their trailing space parts them from the name that follows.
  const std::string_view missing = if_missing ? "IF NOT EXISTS " : "";
  std::string out = "CREATE TABLE ";
  out += missing;
  out += table.name;
  out += " (\n";
  const char* separator = AppendColumns(dialect, table, out);
  for (std::string_view key : table.unique_keys) {
    out += separator;
    out += "  UNIQUE (";
    out += key;
    out += ')';
  }
  out += "\n);\n";
  for (const IndexShape& index : table.indexes) out += CreateIndex(table, index, missing) + ";\n";
  return out;
}

// Ends without a semicolon, which CreateTable adds when it strings several statements together.
std::string CreateIndex(const TableShape& table, const IndexShape& index, std::string_view how) {
  std::string out = index.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
  out += how;
  out += index.name;
  out += " ON ";
  out += table.name;
  out += " (";
  out += index.columns;
  out += ')';
  return out;
}

namespace {

std::string CreateTables(const DialectShape& dialect) {
  std::string sql;
  // if_missing stays false here, so a table that exists already makes its statement fail instead
  // of being passed over.
  for (const TableShape& table : kTables) sql += CreateTable(dialect, table);
  return sql;
}

}  // namespace

std::string SqliteCreateSchema() {
  return CreateTables(kSqliteDialect) + "PRAGMA user_version = " + std::to_string(kSchemaVersion);
}

std::string PostgresCreateSchema() {
  // varnel_schema has to exist before the INSERT at the end can fill it.
  return "CREATE TABLE varnel_schema (version integer NOT NULL);\n" +
         CreateTables(kPostgresDialect) + "INSERT INTO varnel_schema VALUES (" +
         std::to_string(kSchemaVersion) + ");";
}

// The shape's unique keys and indexes are not written: the sorting key does the work of the unique
// key. The text for flags ends in "ReplacingMergeTree(saved_version) ORDER BY (rule,
// calling_number, period_start)".
std::string ClickHouseCreateTable(const TableShape& table, const ClickHouseEngine& engine) {
  std::string out = "CREATE TABLE IF NOT EXISTS ";
  out += table.name;
  out += " (\n";
  const char* separator = AppendColumns(kClickHouseDialect, table, out);
  for (const ClickHouseColumn& column : engine.added) {
    out += separator;
    out += "  ";
    out += column.name;
    out += ' ';
    out += column.type;
  }
  out += "\n) ENGINE = ReplacingMergeTree(";
  out += engine.version;
  out += ')';
  if (!engine.partition.empty()) {
    out += " PARTITION BY ";
    out += engine.partition;
  }
  out += " ORDER BY (";
  out += engine.sorting_key;
  out += ')';
  return out;
}

// One pass over the columns builds the VALUES list and the SET list together, so both keep the
// order that ColumnList gives the INSERT.
std::string SaveCollectorSql(const DialectShape& dialect) {
  const TableShape& table = kCollectorsTable;
  std::string values;
  std::string updates;
  int parameter = 0;
  for (const ColumnShape& column : table.columns) {
    if (!values.empty()) {
      values += ", ";
      updates += ", ";
    }
    const std::string name(column.name);
    updates += name + " = ";
    // Skipped before the counter moves, so last_round_at uses up no number: started_at is
    // parameter 5 and files_loaded is 6.
    if (column.default_value == ColumnDefault::kNow) {
      values += dialect.DefaultValue(ColumnDefault::kNow);
      updates += "excluded." + name;
      continue;
    }
    const std::string given = dialect.parameter + std::to_string(++parameter);
    if ((column.flags & kNotNull) != 0) {
      values += given;
      updates += "excluded." + name;
    } else {
      // NULLIF has to work before the cast, as an empty string is no timestamp to PostgreSQL.
      values +=
          "CAST(NULLIF(" + given + ", '') AS " + std::string(dialect.TypeName(column.type)) + ")";
      // `excluded` is the row the INSERT offered. A NULL in it falls back to the stored value, so
      // a round without an error keeps the last one on record.
      updates += "coalesce(excluded." + name + ", " + std::string(table.name) + "." + name + ")";
    }
  }
  return "INSERT INTO " + std::string(table.name) + " (" + ColumnList(table) + ") VALUES (" +
         values + ") ON CONFLICT (" + std::string(table.unique_keys[0]) + ") DO UPDATE SET " +
         updates;
}

std::string ColumnList(const TableShape& table, int version) {
  std::string list;
  for (const ColumnShape& column : table.columns) {
    // For version 1 the list of imports ends at imported_at, as the three columns after it have
    // `since` 2.
    if (column.since > version) continue;
    if (!list.empty()) list += ", ";
    list += column.name;
  }
  return list;
}

}  // namespace varnel
