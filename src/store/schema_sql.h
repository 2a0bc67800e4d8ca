// The SQL that the schema's constants make: the CREATE statements of a new
// database in each dialect, the parts a migration makes of them, and the
// column lists of the loads.
#ifndef VARNEL_STORE_SCHEMA_SQL_H_
#define VARNEL_STORE_SCHEMA_SQL_H_

#include <string>

#include "store/schema.h"

namespace varnel {

// The statements that make a new SQLite database's tables and indexes and
// set its user_version to kSchemaVersion.
std::string SqliteCreateSchema();

// The same for PostgreSQL, where table varnel_schema keeps the version.
std::string PostgresCreateSchema();

// The CREATE TABLE of one table and its CREATE INDEXes; with `if_missing`,
// each does nothing where its table or index is there already.
std::string CreateTable(const DialectShape& dialect, const TableShape& table,
                        bool if_missing = false);

// The CREATE INDEX of one of the table's indexes, or of one made apart from
// the tables (kCallsReadIndex); `how` goes between INDEX and the name, such
// as "IF NOT EXISTS ".
std::string CreateIndex(const TableShape& table, const IndexShape& index, std::string_view how);

// The CREATE TABLE of one table in ClickHouse, when it is missing: the
// table's columns, then those its engine adds, and its engine.
std::string ClickHouseCreateTable(const TableShape& table, const ClickHouseEngine& engine);

// The column's type as the dialect's catalog reports it: Nullable(String)
// in ClickHouse for a column that may be NULL.
std::string ColumnTypeName(const DialectShape& dialect, const ColumnShape& column);

// "name type ..." as a CREATE TABLE declares the column; without NOT NULL
// unless `not_null`, for a column added to rows that have no value yet.
void AppendColumn(const DialectShape& dialect, const ColumnShape& column, bool not_null,
                  std::string& out);

// The statement that makes or replaces a collector's row: its parameters,
// numbered in the dialect's way, are kCollectorsColumns in order but for
// last_round_at, which is the database's now. An empty last_error and
// last_error_at keep the row's as they were.
std::string SaveCollectorSql(const DialectShape& dialect);

// "a, b, c": the table's columns in table order, those of schema `version`.
std::string ColumnList(const TableShape& table, int version = kSchemaVersion);

}  // namespace varnel

#endif  // VARNEL_STORE_SCHEMA_SQL_H_
