// The reads of a ClickHouse store: the imports in one answer, the calls as
// streamed answers of several requests merged into the order of the read.
#include "store/clickhouse_read.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "store/clickhouse_read_ranges.h"
#include "store/clickhouse_row_stream.h"
#include "store/text_row.h"

namespace varnel {
namespace {

// Hands `take` each row of a whole answer, its line end gone, until it
// returns false; false too when the answer ends in a row without its line
// end.
template <typename Take>
bool ForEachRow(std::string_view answer, const Take& take) {
  while (!answer.empty()) {
    const std::size_t end = answer.find('\n');
    if (end == std::string_view::npos || !take(answer.substr(0, end))) return false;
    answer.remove_prefix(end + 1);
  }
  return true;
}

// Requests at once for a read's calls: the server reads each on a thread of
// its own.
constexpr std::size_t kReadRequests = 6;

// The rows of each exchange and day that a read of `where` takes, copies
// counted, for the share of the read among requests.
Status ReadDays(ClickHouseSession& session, const std::string& where, std::vector<DayRows>* days) {
  std::string answer;
  if (Status status = session.Query("SELECT exchange, call_date, count() FROM calls" + where +
                                        " GROUP BY exchange, call_date FORMAT TabSeparated",
                                    "cannot read the calls", &answer);
      !status.ok()) {
    return status;
  }
  const bool shaped = ForEachRow(answer, [&](std::string_view row) {
    std::vector<std::string> fields = TabSeparatedFields(row);
    DayRows day;
    if (fields.size() != 3 || !ReadWholeNumber(fields[2], &day.rows)) return false;
    day.exchange = std::move(fields[0]);
    day.call_date = std::move(fields[1]);
    days->push_back(std::move(day));
    return true;
  });
  if (!shaped) {
    return Status::IOError(session.name() + ": cannot read the calls: a count not of varnel's");
  }
  return Status::Ok();
}

// One request's next call, and where it lies in the read.
struct Head {
  ClickHouseRowStream* request = nullptr;
  TextRowRoom room;
  StoredCall call;
  std::size_t place = 0;
  bool live = false;

  bool Before(const Head& other) const {
    return place < other.place ||
           (place == other.place && call.record.offset < other.call.record.offset);
  }

  // Takes the request's next row, if any.
  Status Advance(const std::unordered_map<std::int64_t, std::size_t>& place_of,
                 const std::string& name) {
    std::string_view row;
    live = request->Next(&row);
    if (!live) return request->status();
    const auto found =
        StoredCallOfRow(row, room, &call) ? place_of.find(call.record.origin.load) : place_of.end();
    if (found == place_of.end()) {
      return Status::IOError(name + ": cannot read the calls: a row not of varnel's");
    }
    place = found->second;
    return Status::Ok();
  }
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
  const bool shaped = ForEachRow(answer, [&](std::string_view row) {
    ImportRow import;
    if (!SplitTextRow(row, &fields, &nulls, &scratch) ||
        !ReadWholeNumber(fields[0], &import.import_id) ||
        !ReadWholeNumber(fields[3], &import.file_size)) {
      return false;
    }
    import.file_name = fields[1];
    import.file_name_escaped = fields[2];
    import.content_sha256 = fields[4];
    import.options = fields[5];
    import.exchange = fields[6];
    import.name_tag = fields[7];
    imports->push_back(std::move(import));
    return true;
  });
  if (!shaped) {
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
  // A load named twice takes its first place, here as in transform().
  std::unordered_map<std::int64_t, std::size_t> place_of;
  std::size_t place = 0;
  for (const std::vector<std::int64_t>& file : read.files) {
    for (const std::int64_t load : file) {
      if (place > 0) {
        ids += ", ";
        places += ", ";
      }
      ids += std::to_string(load);
      places += std::to_string(place);
      place_of.emplace(load, place++);
    }
  }
  if (place == 0) return Status::Ok();
  std::string where = " WHERE import_id IN (" + ids + ")";
  if (!read.since.empty()) where += " AND call_date >= " + QuotedText(read.since);
  if (!read.until.empty()) where += " AND call_date <= " + QuotedText(read.until);

  std::vector<DayRows> days;
  if (Status status = ReadDays(session, where, &days); !status.ok()) return status;
  // Each request's calls come in the order of the read, which the merge
  // below keeps across them.
  std::vector<std::unique_ptr<ClickHouseRowStream>> requests;
  for (const std::string& range : ReadRangeConditions(std::move(days), kReadRequests)) {
    requests.push_back(std::make_unique<ClickHouseRowStream>(
        session,
        "SELECT " + std::string(kStoredCallColumns) + " FROM calls FINAL" + where + " AND (" +
            range + ") ORDER BY transform(import_id, [" + ids + "], [" + places +
            "], 0), record_offset FORMAT TabSeparated",
        "cannot read the calls"));
  }
  std::vector<Head> heads(requests.size());
  for (std::size_t r = 0; r < requests.size(); ++r) {
    heads[r].request = requests[r].get();
    if (Status status = heads[r].Advance(place_of, session.name()); !status.ok()) return status;
  }
  for (;;) {
    Head* next = nullptr;
    for (Head& head : heads) {
      if (head.live && (!next || head.Before(*next))) next = &head;
    }
    if (!next) return Status::Ok();
    if (Status status = take(next->call); !status.ok()) return status;
    if (Status status = next->Advance(place_of, session.name()); !status.ok()) return status;
  }
}

}  // namespace varnel
