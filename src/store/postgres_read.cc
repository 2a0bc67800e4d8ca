// The reads of a PostgreSQL store: the imports by a plain query, the calls by
// one COPY whose rows are parsed as they come.
#include "store/postgres_read.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "store/text_row.h"

namespace varnel {
namespace {

// The columns a read takes, in the order the row parse expects.
constexpr std::string_view kReadColumns =
    "c.import_id, c.record_offset, c.section_tag, c.call_date, c.call_time, c.calling_number, "
    "c.called_number, c.duration_s, c.units, c.og_group, c.ic_group, c.call_key";
constexpr std::size_t kReadFields = 12;

// `text` as a string constant of an E'' literal, which reads backslashes
// the same whatever standard_conforming_strings says. COPY takes no
// parameters, so the few values it needs are spelt in the statement.
std::string Literal(std::string_view text) {
  std::string quoted = "E'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') quoted += c;
    quoted += c;
  }
  quoted += '\'';
  return quoted;
}

template <typename Number>
bool ReadNumber(std::string_view text, Number* number) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

Status ReadPostgresImports(PostgresSession& session, std::vector<ImportRow>* imports) {
  Result result;
  if (Status status = session.Run(
          "SELECT import_id, file_name, file_name_escaped, file_size, content_sha256, options, "
          "exchange, name_tag FROM imports ORDER BY import_id",
          {}, PGRES_TUPLES_OK, "cannot read the imports", &result);
      !status.ok()) {
    return status;
  }
  const PGresult* rows = result.get();
  for (int row = 0; row < session.pq().ntuples(rows); ++row) {
    ImportRow import;
    if (!ReadNumber(session.Value(rows, row, 0), &import.import_id) ||
        !ReadNumber(session.Value(rows, row, 3), &import.file_size)) {
      return Status::BadInput(session.name() + ": an imports row that is not varnel's");
    }
    import.file_name = session.Value(rows, row, 1);
    import.file_name_escaped = session.Value(rows, row, 2);
    import.content_sha256 = session.Value(rows, row, 4);
    import.options = session.Value(rows, row, 5);
    import.exchange = session.Value(rows, row, 6);
    import.name_tag = session.Value(rows, row, 7);
    imports->push_back(std::move(import));
  }
  return Status::Ok();
}

Status ReadPostgresCalls(PostgresSession& session, const CallRead& read,
                         const StoredCallSink& take) {
  // The loads by their place in the read, numbers that the read made.
  std::string places;
  std::size_t place = 0;
  for (const std::vector<std::int64_t>& file : read.files) {
    for (const std::int64_t load : file) {
      places += places.empty() ? "(" : ", (";
      places += std::to_string(place++) + ", " + std::to_string(load) + ")";
    }
  }
  if (places.empty()) return Status::Ok();
  std::string sql = "COPY (SELECT " + std::string(kReadColumns) + " FROM calls AS c JOIN (VALUES " +
                    places + ") AS o (place, import_id) ON c.import_id = o.import_id WHERE true";
  if (!read.since.empty()) sql += " AND c.call_date >= " + Literal(read.since);
  if (!read.until.empty()) sql += " AND c.call_date <= " + Literal(read.until);
  sql += " ORDER BY o.place, c.record_offset) TO STDOUT";

  std::vector<std::string_view> fields(kReadFields);
  std::vector<bool> nulls(kReadFields);
  std::vector<std::string> scratch;
  const auto take_row = [&](std::string_view row) -> Status {
    StoredCall call;
    if (!SplitTextRow(row, &fields, &nulls, &scratch) || !ReadNumber(fields[0], &call.import_id) ||
        !ReadNumber(fields[1], &call.record_offset) || !ReadNumber(fields[7], &call.duration_s) ||
        !ReadNumber(fields[8], &call.units)) {
      return Status::BadInput(session.name() + ": a calls row that is not varnel's");
    }
    call.section_tag = fields[2];
    call.call_date = fields[3];
    call.call_time = fields[4];
    call.calling_number = fields[5];
    call.called_number = fields[6];
    call.og_group = fields[9];
    call.ic_group = fields[10];
    call.call_key = fields[11];
    return take(call);
  };
  return session.CopyOut(sql, "cannot read the calls", take_row);
}

}  // namespace varnel
