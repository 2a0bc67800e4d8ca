#ifndef VARNEL_STORE_SCHEMA_H_
#define VARNEL_STORE_SCHEMA_H_

#include <array>
#include <string_view>

namespace varnel {

// The version a database of this shape carries; any other is refused.
inline constexpr int kSchemaVersion = 1;

struct ColumnShape {
  std::string_view name;
  std::string_view sqlite_type;
  std::string_view postgres_type;  // as information_schema names it
};

inline constexpr std::array<ColumnShape, 7> kImportsColumns = {{
    {"import_id", "INTEGER", "bigint"},
    {"file_name", "TEXT", "text"},
    {"file_size", "INTEGER", "bigint"},
    {"content_sha256", "TEXT", "text"},
    {"options", "TEXT", "text"},
    {"records", "INTEGER", "bigint"},
    {"imported_at", "TEXT", "timestamp with time zone"},
}};

inline constexpr std::array<ColumnShape, 13> kCallsColumns = {{
    {"import_id", "INTEGER", "bigint"},
    {"source_file", "TEXT", "text"},
    {"record_offset", "INTEGER", "bigint"},
    {"section_tag", "TEXT", "text"},
    {"call_date", "TEXT", "text"},
    {"call_time", "TEXT", "text"},
    {"call_start", "TEXT", "timestamp without time zone"},
    {"calling_number", "TEXT", "text"},
    {"called_number", "TEXT", "text"},
    {"duration_s", "INTEGER", "bigint"},
    {"units", "INTEGER", "bigint"},
    {"og_group", "TEXT", "text"},
    {"ic_group", "TEXT", "text"},
}};

// The column list of calls, in table order, for INSERT and COPY.
inline constexpr std::string_view kCallsColumnList =
    "import_id, source_file, record_offset, section_tag, call_date, call_time, call_start, "
    "calling_number, called_number, duration_s, units, og_group, ic_group";

}  // namespace varnel

#endif  // VARNEL_STORE_SCHEMA_H_
