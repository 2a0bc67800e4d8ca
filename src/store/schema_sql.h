// The SQL that the schema's constants make: the CREATE statements of a new
// database in each dialect, and the column lists of the loads.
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

// The statements that make one table and its indexes where they are not
// there yet.
std::string CreateTableIfMissing(const DialectShape& dialect, const TableShape& table);

// "a, b, c": the table's columns in table order.
std::string ColumnList(const TableShape& table);

}  // namespace varnel

#endif  // VARNEL_STORE_SCHEMA_SQL_H_
