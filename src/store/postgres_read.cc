// The reads of a PostgreSQL store: the imports by a plain query, the calls by
// one COPY whose rows are parsed as they come.
#include "store/postgres_read.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>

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

// The character a backslash escape of COPY's text format stands for, the
// escape's length in `*used`.
char Unescape(std::string_view escape, std::size_t* used) {
  *used = 2;
  switch (escape[1]) {
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    default:
      break;
  }
  if (escape[1] >= '0' && escape[1] <= '7') {
    int value = 0;
    std::size_t at = 1;
    for (; at < escape.size() && at < 4 && escape[at] >= '0' && escape[at] <= '7'; ++at) {
      value = value * 8 + (escape[at] - '0');
    }
    *used = at;
    return static_cast<char>(value);
  }
  if (escape[1] == 'x' && escape.size() > 2 &&
      std::isxdigit(static_cast<unsigned char>(escape[2]))) {
    int value = 0;
    std::size_t at = 2;
    for (; at < escape.size() && at < 4 && std::isxdigit(static_cast<unsigned char>(escape[at]));
         ++at) {
      const char c = escape[at];
      value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    *used = at;
    return static_cast<char>(value);
  }
  return escape[1];
}

}  // namespace

bool SplitCopyRow(std::string_view row, std::vector<std::string_view>* fields,
                  std::vector<bool>* nulls, std::vector<std::string>* scratch) {
  if (row.ends_with('\n')) row.remove_suffix(1);
  std::size_t used = 0;
  for (std::size_t i = 0; i < fields->size(); ++i) {
    const std::size_t tab = row.find('\t');
    if ((tab == std::string_view::npos) != (i + 1 == fields->size())) return false;
    std::string_view field = row.substr(0, tab);
    row = tab == std::string_view::npos ? std::string_view() : row.substr(tab + 1);
    (*nulls)[i] = field == "\\N";
    if ((*nulls)[i]) field = {};
    if (!(*nulls)[i] && field.find('\\') != std::string_view::npos) {
      if (scratch->size() <= used) scratch->emplace_back();
      std::string& plain = (*scratch)[used++];
      plain.clear();
      for (std::size_t at = 0; at < field.size();) {
        if (field[at] != '\\' || at + 1 == field.size()) {
          plain += field[at++];
          continue;
        }
        std::size_t length = 0;
        plain += Unescape(field.substr(at), &length);
        at += length;
      }
      field = plain;
    }
    (*fields)[i] = field;
  }
  return true;
}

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
    if (!SplitCopyRow(row, &fields, &nulls, &scratch) || !ReadNumber(fields[0], &call.import_id) ||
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
