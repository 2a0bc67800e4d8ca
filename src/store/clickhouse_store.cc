// The ClickHouse backend: the tables created or checked, a Distributed
// cluster's sharding key checked, each file's calls sent over parallel
// requests, and its imports row written after them, without transactions.
#include "store/clickhouse_store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/call_row.h"
#include "store/clickhouse_insert.h"
#include "store/clickhouse_read.h"
#include "store/clickhouse_session.h"
#include "store/schema.h"
#include "store/schema_sql.h"
#include "store/sha256.h"
#include "store/sharding_key.h"
#include "store/store_target.h"
#include "store/text_row.h"

namespace varnel {
namespace {

// Rows go to the server in blocks of about this size, each to one of up to
// kInsertRequests requests at once.
constexpr std::size_t kBlockSize = 1024 * 1024;
constexpr std::size_t kInsertRequests = 6;

// What system.tables tells of one table.
struct FoundTable {
  std::string engine;
  std::string engine_full;
  std::string sorting_key;
};

// The rows of a TabSeparated answer, each as its fields.
std::vector<std::vector<std::string>> Rows(std::string_view answer) {
  std::vector<std::vector<std::string>> rows;
  while (!answer.empty()) {
    const std::size_t end = answer.find('\n');
    rows.push_back(TabSeparatedFields(answer.substr(0, end)));
    if (end == std::string_view::npos) break;
    answer.remove_prefix(end + 1);
  }
  return rows;
}

// A number of the server's answer, a line end after it or not.
template <typename T>
bool ReadNumber(std::string_view text, T* number) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  return ReadWholeNumber(text, number);
}

// A moment as a DateTime's text takes it: seconds since 1970, in ten digits
// exactly; none is before.
std::string UnixTimeText(std::time_t moment) {
  char text[24];
  std::snprintf(text, sizeof text, "%010lld",
                static_cast<long long>(std::max<std::time_t>(0, moment)));
  return text;
}

// "'imports', 'calls'".
std::string TableNameTexts() {
  std::string texts;
  for (const TableShape& table : kTables) {
    if (!texts.empty()) texts += ", ";
    texts += QuotedText(table.name);
  }
  return texts;
}

// The first field of a kCopyText row after record_offset, unescaped.
std::string_view CallDate(std::string_view columns, std::string& unescaped) {
  const std::size_t start = columns.find('\t') + 1;
  const std::string_view field = columns.substr(start, columns.find('\t', start) - start);
  if (field.find('\\') == std::string_view::npos) return field;
  unescaped = TabSeparatedFields(field).front();
  return unescaped;
}

class ClickHouseStore final : public StoreBackend {
 public:
  ClickHouseStore(const CurlFunctions& curl, ClickHouseServer server, std::string name,
                  const StoreWaits& waits)
      : session_(curl, std::move(server), std::move(name), waits) {}
  ~ClickHouseStore() override { Rollback(); }

  // Makes the tables that are missing, or, for a read, refuses a database
  // that lacks them.
  Status Prepare(StoreUse use);

  RowFormat row_format() const override { return RowFormat::kCopyText; }
  std::string_view target_name() const override { return session_.name(); }
  bool keeps_cut_loads() const override { return true; }

  Status Begin(std::string_view file_name_escaped) override;
  Status FindImports(const ImportRow& file, std::vector<ImportRow>* imports) override;
  Status AddImport(ImportRow* import, bool* added) override;
  Status StartSection(std::string_view tag) override;
  Status AddCall(std::uint64_t offset, std::string_view call_key,
                 std::string_view columns) override;
  Status Commit(std::uint64_t* added) override;
  void Rollback() override;
  Status SaveCollector(const CollectorRow& row) override;
  Status ReadDailyUnits(std::string_view exchange, std::span<const std::string> numbers,
                        std::string_view first_date, std::string_view end_date,
                        const DailyUnitsSink& add) override;
  Status SaveFlags(std::span<const FlagRow> flags, std::vector<bool>* added) override;
  Status ReadImports(std::vector<ImportRow>* imports) override {
    return ReadClickHouseImports(session_, imports);
  }
  Status ReadCalls(const CallRead& read, const StoredCallSink& take) override {
    return ReadClickHouseCalls(session_, read, take);
  }

 private:
  Status ReadTables(std::map<std::string, FoundTable>* found);
  Status CheckColumns();
  Status CheckEngine(const TableShape& table, const ClickHouseEngine& engine,
                     const FoundTable& found);
  Status CheckCluster(const std::map<std::string, FoundTable>& found);
  Status SendBlock();
  Status CountAdded(std::uint64_t* added);
  Status NotACount(std::string_view answer) const {
    return Status::IOError(session_.name() + ": cannot count the calls: the server answered " +
                           std::string(answer.substr(0, 80)));
  }
  Status AddImportRow(std::uint64_t records);
  // Inserts one row, TabSeparated with its line end, into the columns of
  // `table` that `columns` lists.
  Status InsertRow(std::string_view table, std::string_view columns, std::string_view row,
                   std::string_view doing);
  std::uint64_t NextVersion();
  Status SaveFlag(const FlagRow& flag, bool* added);

  ClickHouseSession session_;
  bool distributed_ = false;
  std::string insert_parameters_;
  std::uint64_t last_version_ = std::numeric_limits<std::uint64_t>::max();

  // The load under way.
  std::vector<std::int64_t> earlier_ids_;  // of the imports of the file's name
  std::optional<ImportRow> import_;
  std::uint64_t version_ = 0;
  std::string version_field_;  // "\t<load_version>\n", which ends each row
  CopyLineParts line_parts_;
  std::string block_;
  std::unique_ptr<ParallelInsert> insert_;
  std::uint64_t sent_ = 0;
  std::string first_date_;
  std::string last_date_;
  std::string date_scratch_;
};

Status ClickHouseStore::ReadTables(std::map<std::string, FoundTable>* found) {
  std::string answer;
  if (Status status =
          session_.Query("SELECT name, engine, engine_full, sorting_key FROM system.tables "
                         "WHERE database = currentDatabase() AND name IN (" +
                             TableNameTexts() + ") FORMAT TabSeparated",
                         "cannot read the tables", &answer);
      !status.ok()) {
    return status;
  }
  found->clear();
  for (std::vector<std::string>& row : Rows(answer)) {
    if (row.size() < 4) continue;
    (*found)[row[0]] = {std::move(row[1]), std::move(row[2]), std::move(row[3])};
  }
  return Status::Ok();
}

// Every column in its place with its type, and load_version last.
Status ClickHouseStore::CheckColumns() {
  std::string answer;
  if (Status status = session_.Query(
          "SELECT table, name, type FROM system.columns WHERE database = currentDatabase() "
          "AND table IN (" +
              TableNameTexts() + ") FORMAT TabSeparated",
          "cannot read the tables", &answer);
      !status.ok()) {
    return status;
  }
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> columns;
  for (std::vector<std::string>& row : Rows(answer)) {
    if (row.size() == 3) columns[row[0]].emplace_back(std::move(row[1]), std::move(row[2]));
  }
  for (std::size_t i = 0; i < kTables.size(); ++i) {
    const TableShape& table = kTables[i];
    std::vector<std::pair<std::string, std::string>> expected;
    for (const ColumnShape& column : table.columns) {
      expected.emplace_back(column.name, ColumnTypeName(kClickHouseDialect, column));
    }
    for (const ClickHouseColumn& column : kClickHouseEngines[i].added) {
      expected.emplace_back(column.name, column.type);
    }
    if (columns[std::string(table.name)] != expected) {
      return Status::Refused(session_.name() + ": table " + std::string(table.name) +
                             " has another shape than varnel's; the database is left as it is");
    }
  }
  return Status::Ok();
}

Status ClickHouseStore::CheckEngine(const TableShape& table, const ClickHouseEngine& engine,
                                    const FoundTable& found) {
  const std::string replacing = "ReplacingMergeTree(" + std::string(engine.version) + ")";
  if (found.engine == "ReplacingMergeTree" && found.engine_full.starts_with(replacing) &&
      found.sorting_key == engine.sorting_key) {
    return Status::Ok();
  }
  return Status::Refused(session_.name() + ": table " + std::string(table.name) + " is a " +
                         found.engine + " ordered by (" + found.sorting_key +
                         "), where varnel's is " + replacing + " ordered by (" +
                         std::string(engine.sorting_key) + "); the database is left as it is");
}

// Calls and imports both Distributed: the loader reads and writes through
// them, and leaves the tables under them to the cluster's owner.
Status ClickHouseStore::CheckCluster(const std::map<std::string, FoundTable>& found) {
  for (const TableShape& table : {kImportsTable, kCallsTable}) {
    const auto it = found.find(std::string(table.name));
    if (it == found.end() || it->second.engine != "Distributed") {
      return Status::Refused(
          session_.name() + ": " +
          (it == found.end() ? "there is no table " + std::string(table.name)
                             : "table " + std::string(table.name) + " is a " + it->second.engine) +
          ", where the other of calls and imports is a Distributed table: "
          "make both Distributed, over tables of the shape varnel makes; "
          "the database is left as it is");
    }
  }
  const std::vector<std::string> arguments = EngineArguments(found.at("calls").engine_full);
  if (arguments.size() < 4) {
    return Status::Refused(session_.name() +
                           ": table calls is a Distributed table without a sharding key: shard it "
                           "by the call key's columns alone, by cityHash64(call_key) say; the "
                           "database is left as it is");
  }
  return CheckShardingKey(session_.name(), "calls", arguments[3]);
}

Status ClickHouseStore::Prepare(StoreUse use) {
  std::string version;
  if (Status status = session_.Reach(&version); !status.ok()) return status;
  std::map<std::string, FoundTable> found;
  if (Status status = ReadTables(&found); !status.ok()) return status;
  const auto distributed = [&found](const TableShape& table) {
    const auto it = found.find(std::string(table.name));
    return it != found.end() && it->second.engine == "Distributed";
  };
  if (distributed(kImportsTable) || distributed(kCallsTable)) {
    if (Status status = CheckCluster(found); !status.ok()) return status;
    distributed_ = true;
    // Each insert returns once its rows are on their shards, so that an
    // import's row never goes before its calls.
    insert_parameters_ = "insert_distributed_sync=1";
  }
  if (use == StoreUse::kRead && (!found.contains(std::string(kImportsTable.name)) ||
                                 !found.contains(std::string(kCallsTable.name)))) {
    return Status::NotFound(session_.name() + ": holds no calls of varnel's to read");
  }
  for (std::size_t i = 0; i < kTables.size(); ++i) {
    // A cluster's collectors, when it has none, are this server's own.
    if (found.contains(std::string(kTables[i].name))) continue;
    // Two loaders may make the same table at once: IF NOT EXISTS lets both.
    if (Status status = session_.Query(ClickHouseCreateTable(kTables[i], kClickHouseEngines[i]),
                                       "cannot create the tables");
        !status.ok()) {
      return status;
    }
  }
  if (Status status = ReadTables(&found); !status.ok()) return status;
  for (std::size_t i = 0; i < kTables.size(); ++i) {
    const auto it = found.find(std::string(kTables[i].name));
    if (it == found.end()) {
      return Status::IOError(session_.name() + ": cannot create the tables: table " +
                             std::string(kTables[i].name) + " is not there");
    }
    if (distributed_ && it->second.engine == "Distributed") continue;
    if (Status status = CheckEngine(kTables[i], kClickHouseEngines[i], it->second); !status.ok()) {
      return status;
    }
  }
  return CheckColumns();
}

Status ClickHouseStore::Begin(std::string_view) {
  // No lock keeps two loaders of one file apart: the rows of both are the
  // same rows, which the merges make one.
  Rollback();
  return Status::Ok();
}

Status ClickHouseStore::FindImports(const ImportRow& file, std::vector<ImportRow>* imports) {
  std::string answer;
  if (Status status = session_.Query(
          "SELECT import_id, file_name, file_name_escaped, file_size, content_sha256, options, "
          "exchange, name_tag FROM imports FINAL WHERE file_name = " +
              QuotedText(file.file_name) + " OR file_size = " + std::to_string(file.file_size) +
              " FORMAT TabSeparated",
          "cannot read the imports", &answer);
      !status.ok()) {
    return status;
  }
  earlier_ids_.clear();
  for (std::vector<std::string>& row : Rows(answer)) {
    if (row.size() != 8) {
      return Status::IOError(session_.name() + ": cannot read the imports: a row of " +
                             std::to_string(row.size()) + " fields");
    }
    ImportRow import;
    if (!ReadNumber(row[0], &import.import_id) || !ReadNumber(row[3], &import.file_size)) {
      return Status::IOError(session_.name() + ": cannot read the imports: a row of " + row[0] +
                             " and " + row[3] + " for its id and size");
    }
    import.file_name = std::move(row[1]);
    import.file_name_escaped = std::move(row[2]);
    import.content_sha256 = std::move(row[4]);
    import.options = std::move(row[5]);
    import.exchange = std::move(row[6]);
    import.name_tag = std::move(row[7]);
    if (import.file_name_escaped == file.file_name_escaped) {
      earlier_ids_.push_back(import.import_id);
    }
    imports->push_back(std::move(import));
  }
  std::sort(earlier_ids_.begin(), earlier_ids_.end());
  return Status::Ok();
}

// Falls with the time, and from one load of the process to the next.
std::uint64_t ClickHouseStore::NextVersion() {
  const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  std::uint64_t version =
      std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(now.count());
  if (version >= last_version_) version = last_version_ - 1;
  last_version_ = version;
  return version;
}

// An import's id is made of what the load is: the file's name, exchange,
// options and name tag, and the imports of that name before it. A load cut
// short and done again gets the id it had, so that the calls the first
// try left, which the merges keep, belong to the import the second writes.
std::int64_t ImportId(const ImportRow& import, const std::vector<std::int64_t>& earlier_ids) {
  Sha256 hash;
  for (std::string_view field :
       {std::string_view(import.file_name_escaped), std::string_view(import.exchange),
        std::string_view(import.options), std::string_view(import.name_tag)}) {
    hash.Update(std::to_string(field.size()) + ":");
    hash.Update(field);
  }
  for (std::int64_t id : earlier_ids) hash.Update(std::to_string(id) + ",");
  const std::array<std::uint8_t, 32> digest = hash.Digest();
  std::uint64_t id = 0;
  for (int i = 0; i < 8; ++i) id = id << 8 | digest[static_cast<std::size_t>(i)];
  id &= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(id == 0 ? 1 : id);
}

Status ClickHouseStore::AddImport(ImportRow* import, bool* added) {
  import->import_id = ImportId(*import, earlier_ids_);
  import_ = *import;
  version_ = NextVersion();
  version_field_ = '\t' + std::to_string(version_) + '\n';
  line_parts_.StartFile(std::to_string(import->import_id), import->exchange, import->file_name);
  block_.clear();
  sent_ = 0;
  first_date_.clear();
  last_date_.clear();
  // Whether another loader got there first is known only once the calls
  // are in (CountAdded).
  *added = true;
  return Status::Ok();
}

Status ClickHouseStore::StartSection(std::string_view tag) {
  line_parts_.StartSection(tag);
  return Status::Ok();
}

Status ClickHouseStore::AddCall(std::uint64_t, std::string_view call_key,
                                std::string_view columns) {
  const std::string_view date = CallDate(columns, date_scratch_);
  if (sent_ == 0 || date < first_date_) first_date_ = date;
  if (sent_ == 0 || date > last_date_) last_date_ = date;
  ++sent_;
  line_parts_.Append(columns, call_key, block_);
  block_ += version_field_;
  if (block_.size() >= kBlockSize) return SendBlock();
  return Status::Ok();
}

Status ClickHouseStore::SendBlock() {
  if (insert_ == nullptr) {
    insert_ = std::make_unique<ParallelInsert>(
        session_,
        "INSERT INTO calls (" + ColumnList(kCallsTable) + ", load_version) FORMAT TabSeparated",
        insert_parameters_, kInsertRequests);
  }
  std::string block;
  block.reserve(kBlockSize + kBlockSize / 8);
  std::swap(block, block_);
  return insert_->Add(std::move(block));
}

// The calls of this import that the table holds as its own: those of its
// keys that no earlier load holds. Only the calls of the same exchange and
// days may share a key with them; when none of another import is there,
// every call is new, and FINAL need not merge them all.
Status ClickHouseStore::CountAdded(std::uint64_t* added) {
  *added = 0;
  if (sent_ == 0) return Status::Ok();
  const std::string id = std::to_string(import_->import_id);
  const std::string where = " WHERE exchange = " + QuotedText(import_->exchange) +
                            " AND call_date >= " + QuotedText(first_date_) +
                            " AND call_date <= " + QuotedText(last_date_);
  std::string others;
  if (Status status = session_.Query(
          "SELECT count() FROM calls" + where + " AND import_id != " + id + " FORMAT TabSeparated",
          "cannot count the calls", &others);
      !status.ok()) {
    return status;
  }
  std::uint64_t other_calls = 0;
  if (!ReadNumber(others, &other_calls)) return NotACount(others);
  if (other_calls == 0) {
    *added = sent_;
    return Status::Ok();
  }
  // The import's test stays out of WHERE, which could be applied before
  // FINAL merges the rows.
  std::string own;
  if (Status status = session_.Query("SELECT countIf(import_id = " + id + ") FROM calls FINAL" +
                                         where + " FORMAT TabSeparated",
                                     "cannot count the calls", &own);
      !status.ok()) {
    return status;
  }
  if (!ReadNumber(own, added)) return NotACount(own);
  return Status::Ok();
}

Status ClickHouseStore::AddImportRow(std::uint64_t records) {
  const ImportRow& import = *import_;
  std::string row = std::to_string(import.import_id) + '\t';
  AppendCopyText(import.file_name, row);
  row += '\t' + std::to_string(import.file_size) + '\t';
  AppendCopyText(import.content_sha256, row);
  row += '\t';
  AppendCopyText(import.options, row);
  row += '\t' + std::to_string(records) + '\t';
  AppendCopyText(import.exchange, row);
  row += '\t';
  AppendCopyText(import.name_tag, row);
  row += '\t';
  AppendCopyText(import.file_name_escaped, row);
  row += version_field_;
  return InsertRow("imports",
                   "import_id, file_name, file_size, content_sha256, options, records, exchange, "
                   "name_tag, file_name_escaped, load_version",
                   row, "cannot add the import");
}

Status ClickHouseStore::InsertRow(std::string_view table, std::string_view columns,
                                  std::string_view row, std::string_view doing) {
  return session_.Send(
      "INSERT INTO " + std::string(table) + " (" + std::string(columns) + ") FORMAT TabSeparated",
      insert_parameters_, row, doing);
}

// The row replaces the collector's last: the merges keep the row of its
// latest round, whose last_round_at the server gives it. An error that the
// save does not bring is read back from the row before.
Status ClickHouseStore::SaveCollector(const CollectorRow& saved) {
  std::string last_error;
  if (!saved.last_error.empty()) {
    AppendCopyText(saved.last_error, last_error);
    last_error += '\t' + UnixTimeText(saved.last_error_at);
  } else {
    std::string answer;
    if (Status status = session_.Query(
            "SELECT last_error, toUnixTimestamp(last_error_at) FROM collectors FINAL "
            "WHERE name = " +
                QuotedText(saved.name) + " FORMAT TabSeparated",
            "cannot save the collector's row", &answer);
        !status.ok()) {
      return status;
    }
    // As the server wrote them, escaped for the row.
    last_error = answer.empty() ? "\\N\t\\N" : answer.substr(0, answer.find('\n'));
  }
  std::string row;
  for (const std::string* text : {&saved.name, &saved.host, &saved.folder, &saved.exchange}) {
    AppendCopyText(*text, row);
    row += '\t';
  }
  row += UnixTimeText(saved.started_at) + '\t' + std::to_string(saved.files_loaded) + '\t' +
         std::to_string(saved.records_loaded) + '\t' + last_error + '\n';
  return InsertRow("collectors",
                   "name, host, folder, exchange, started_at, files_loaded, records_loaded, "
                   "last_error, last_error_at",
                   row, "cannot save the collector's row");
}

Status ClickHouseStore::Commit(std::uint64_t* added) {
  if (!block_.empty()) {
    if (Status status = SendBlock(); !status.ok()) return status;
  }
  if (insert_ != nullptr) {
    Status sent = insert_->Finish();
    insert_.reset();
    if (!sent.ok()) return sent;
  }
  // The calls are in before the import's row: a load cut short before it
  // leaves no row, and is done again.
  std::uint64_t count = 0;
  if (Status status = CountAdded(&count); !status.ok()) return status;
  if (Status status = AddImportRow(count); !status.ok()) return status;
  import_.reset();
  *added = count;
  return Status::Ok();
}

void ClickHouseStore::Rollback() {
  // What the server has read of the calls stays: without their import's
  // row, they are taken again, as the same rows, by the file's next load.
  if (insert_ != nullptr) insert_->Abandon();
  insert_.reset();
  import_.reset();
  block_.clear();
  sent_ = 0;
}

// The calls' day and units are each copy's, as its key is made of them and
// its start of its date and time: a test of them holds before FINAL as
// after it.
Status ClickHouseStore::ReadDailyUnits(std::string_view exchange,
                                       std::span<const std::string> numbers,
                                       std::string_view first_date, std::string_view end_date,
                                       const DailyUnitsSink& add) {
  constexpr std::size_t kNumbersAStatement = 2000;
  const auto call_date = [](std::string_view date) {
    std::string text(date);
    std::replace(text.begin(), text.end(), '-', '/');
    return QuotedText(text);
  };
  std::unordered_map<std::string_view, std::size_t> index;
  for (std::size_t number = 0; number < numbers.size(); ++number) index[numbers[number]] = number;
  for (std::size_t first = 0; first < numbers.size(); first += kNumbersAStatement) {
    std::string list;
    for (std::size_t number = first; number < numbers.size() && number < first + kNumbersAStatement;
         ++number) {
      if (!list.empty()) list += ", ";
      list += QuotedText(numbers[number]);
    }
    std::string answer;
    if (Status status = session_.Query(
            "SELECT calling_number, replaceAll(call_date, '/', '-'), sum(units) FROM calls FINAL "
            "WHERE exchange = " +
                QuotedText(exchange) + " AND calling_number IN (" + list + ") AND call_date >= " +
                call_date(first_date) + " AND call_date < " + call_date(end_date) +
                " AND call_start IS NOT NULL GROUP BY calling_number, call_date "
                "FORMAT TabSeparated",
            "cannot read the calls of the days before", &answer);
        !status.ok()) {
      return status;
    }
    for (const std::vector<std::string>& row : Rows(answer)) {
      std::uint64_t units = 0;
      const auto number = row.size() == 3 ? index.find(row[0]) : index.end();
      if (number == index.end() || !ReadNumber(row[2], &units)) continue;
      add(number->second, row[1], units);
    }
  }
  return Status::Ok();
}

// Without transactions or locks, findings are saved one by one; two runs
// that save the same finding at once make the same row of it.
Status ClickHouseStore::SaveFlags(std::span<const FlagRow> flags, std::vector<bool>* added) {
  added->assign(flags.size(), false);
  for (std::size_t i = 0; i < flags.size(); ++i) {
    bool was_added = false;
    if (Status status = SaveFlag(flags[i], &was_added); !status.ok()) return status;
    (*added)[i] = was_added;
  }
  return Status::Ok();
}

// A finding's row is the one of its rule, number and period; a grown
// finding's new row replaces it, the latest save's being the one that stays.
Status ClickHouseStore::SaveFlag(const FlagRow& flag, bool* added) {
  const std::string period = "toDateTime(" + QuotedText(flag.period_start) + ", 'UTC')";
  std::string answer;
  if (Status status = session_.Query(
          "SELECT calls, units, duration_s FROM flags FINAL WHERE rule = " + QuotedText(flag.rule) +
              " AND calling_number = " + QuotedText(flag.calling_number) +
              " AND period_start = " + period + " FORMAT TabSeparated",
          "cannot read the flags", &answer);
      !status.ok()) {
    return status;
  }
  const std::vector<std::vector<std::string>> found = Rows(answer);
  if (!found.empty()) {
    std::uint64_t calls = 0;
    std::uint64_t units = 0;
    std::uint64_t duration_s = 0;
    if (found[0].size() != 3 || !ReadNumber(found[0][0], &calls) ||
        !ReadNumber(found[0][1], &units) || !ReadNumber(found[0][2], &duration_s)) {
      return Status::IOError(session_.name() + ": cannot read the flags: the server answered " +
                             answer.substr(0, 80));
    }
    if (!HasGrown(flag, calls, units, duration_s)) return Status::Ok();
  }
  std::string row = std::to_string(flag.import_id) + '\t';
  for (const std::string* text :
       {&flag.rule, &flag.calling_number, &flag.first_call, &flag.last_call}) {
    AppendCopyText(*text, row);
    row += '\t';
  }
  row += std::to_string(flag.calls) + '\t' + std::to_string(flag.duration_s) + '\t' +
         std::to_string(flag.units) + '\t';
  AppendCopyText(flag.detail, row);
  row += '\t';
  AppendCopyText(flag.period_start, row);
  // Rises with the time, as NextVersion falls.
  row += '\t' + std::to_string(std::numeric_limits<std::uint64_t>::max() - NextVersion()) + '\n';
  if (Status status = InsertRow("flags", ColumnList(kFlagsTable) + ", period_start, saved_version",
                                row, "cannot save a flag");
      !status.ok()) {
    return status;
  }
  *added = found.empty();
  return Status::Ok();
}

}  // namespace

Status OpenClickHouseStore(const std::string& uri, const StoreWaits& waits,
                           std::unique_ptr<StoreBackend>* store, StoreUse use) {
  const std::string shown = TargetForDisplay(uri);
  ClickHouseServer server;
  if (Status status = ParseClickHouseUri(uri, shown, &server); !status.ok()) return status;
  CurlFunctions curl;
  if (Status loaded = LoadLibcurl(&curl); !loaded.ok()) return loaded.WithContext(shown);
  auto clickhouse = std::make_unique<ClickHouseStore>(curl, std::move(server), shown, waits);
  if (Status status = clickhouse->Prepare(use); !status.ok()) return status;
  *store = std::move(clickhouse);
  return Status::Ok();
}

}  // namespace varnel
