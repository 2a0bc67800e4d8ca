// The reads of a ClickHouse store: the imports in one answer, the calls as a
// streamed answer cut into rows at its line ends.
#include "store/clickhouse_read.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "store/text_row.h"

namespace varnel {
namespace {

// Cuts the pieces of an answer into rows: a row that spans two pieces is
// put together in `pending`, any other is taken where it lies.
class RowCutter {
 public:
  template <typename Take>
  bool Cut(std::string_view piece, const Take& take) {
    while (!piece.empty()) {
      const std::size_t end = piece.find('\n');
      if (end == std::string_view::npos) {
        pending_.append(piece);
        return true;
      }
      if (pending_.empty()) {
        if (!take(piece.substr(0, end))) return false;
      } else {
        pending_.append(piece.substr(0, end));
        if (!take(std::string_view(pending_))) return false;
        pending_.clear();
      }
      piece.remove_prefix(end + 1);
    }
    return true;
  }
  bool cut_short() const { return !pending_.empty(); }

 private:
  std::string pending_;
};

}  // namespace

Status ReadClickHouseImports(ClickHouseSession& session, std::vector<ImportRow>* imports) {
  std::string answer;
  if (Status status = session.Query(
          "SELECT import_id, file_name, file_name_escaped, file_size, content_sha256, options, "
          "exchange, name_tag FROM imports FINAL ORDER BY load_version DESC FORMAT TabSeparated",
          "cannot read the imports", &answer);
      !status.ok()) {
    return status;
  }
  std::vector<std::string_view> fields(8);
  std::vector<bool> nulls(8);
  std::vector<std::string> scratch;
  RowCutter cutter;
  bool shaped = true;
  cutter.Cut(answer, [&](std::string_view row) {
    ImportRow import;
    shaped = SplitTextRow(row, &fields, &nulls, &scratch) &&
             ReadWholeNumber(fields[0], &import.import_id) &&
             ReadWholeNumber(fields[3], &import.file_size);
    if (!shaped) return false;
    import.file_name = fields[1];
    import.file_name_escaped = fields[2];
    import.content_sha256 = fields[4];
    import.options = fields[5];
    import.exchange = fields[6];
    import.name_tag = fields[7];
    imports->push_back(std::move(import));
    return true;
  });
  if (!shaped || cutter.cut_short()) {
    return Status::IOError(session.name() + ": cannot read the imports: a row not of varnel's");
  }
  return Status::Ok();
}

Status ReadClickHouseCalls(ClickHouseSession& session, const CallRead& read,
                           const StoredCallSink& take) {
  // The loads, and their places in the read, as arrays the statement spells:
  // numbers the read made.
  std::string ids;
  std::string places;
  std::size_t place = 0;
  for (const std::vector<std::int64_t>& file : read.files) {
    for (const std::int64_t load : file) {
      if (place > 0) {
        ids += ", ";
        places += ", ";
      }
      ids += std::to_string(load);
      places += std::to_string(place++);
    }
  }
  if (place == 0) return Status::Ok();
  std::string sql = "SELECT " + std::string(kStoredCallColumns) +
                    " FROM calls FINAL WHERE import_id IN (" + ids + ")";
  if (!read.since.empty()) sql += " AND call_date >= " + QuotedText(read.since);
  if (!read.until.empty()) sql += " AND call_date <= " + QuotedText(read.until);
  sql += " ORDER BY transform(import_id, [" + ids + "], [" + places +
         "], 0), record_offset FORMAT TabSeparated";

  TextRowRoom room;
  Status taken;
  const auto take_row = [&](std::string_view row) {
    StoredCall call;
    if (!StoredCallOfRow(row, room, &call)) {
      taken = Status::IOError(session.name() + ": cannot read the calls: a row not of varnel's");
      return false;
    }
    taken = take(call);
    return taken.ok();
  };
  RowCutter cutter;
  bool sent = false;
  const ClickHouseSession::BodySource body = [&](std::string_view* piece) {
    *piece = sent ? std::string_view() : std::string_view(sql);
    sent = true;
    return true;
  };
  const ClickHouseSession::AnswerSink answer = [&](std::string_view piece) {
    return cutter.Cut(piece, take_row);
  };
  const Status status = session.Stream("", "", body, answer, "cannot read the calls");
  if (!taken.ok()) return taken;
  if (!status.ok()) return status;
  if (cutter.cut_short()) {
    return Status::IOError(session.name() + ": cannot read the calls: the answer ends in a row");
  }
  return Status::Ok();
}

}  // namespace varnel
