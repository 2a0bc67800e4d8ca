// The reads of a PostgreSQL store: the imports by a plain query, the calls by
// one COPY whose rows are parsed as they come.
#include "store/postgres_read.h"

#include <cstdint>
#include <string>

#include "store/text_row.h"

namespace varnel {
namespace {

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
    if (!ReadWholeNumber(session.Value(rows, row, 0), &import.import_id) ||
        !ReadWholeNumber(session.Value(rows, row, 3), &import.file_size)) {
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
  std::string sql = "COPY (SELECT " + std::string(kStoredCallColumns) +
                    " FROM calls JOIN (VALUES " + places +
                    ") AS o (place, load) ON import_id = o.load WHERE true";
  if (!read.since.empty()) sql += " AND call_date >= " + Literal(read.since);
  if (!read.until.empty()) sql += " AND call_date <= " + Literal(read.until);
  sql += " ORDER BY o.place, record_offset) TO STDOUT";

  TextRowRoom room;
  const auto take_row = [&](std::string_view row) -> Status {
    StoredCall call;
    if (!StoredCallOfRow(row, room, &call)) {
      return Status::BadInput(session.name() + ": a calls row that is not varnel's");
    }
    return take(call);
  };
  return session.CopyOut(sql, "cannot read the calls", take_row);
}

}  // namespace varnel
