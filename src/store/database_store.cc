// How DatabaseStore plans each file's load from the imports before it, encodes
// its rows on the workers, and commits or rolls back the file whole.
#include "store/database_store.h"

#include <map>

#include "billing/field_decoders.h"
#include "billing/record_layout.h"
#include "billing/section_scanner.h"
#include "store/call_key.h"
#include "store/call_row.h"
#include "store/file_measure.h"
#include "store/stored_text.h"

namespace varnel {

class DatabaseStore::Encoder final : public RecordEncoder {
 public:
  Encoder(RowFormat format, std::string_view exchange) : format_(format), exchange_(exchange) {}

  void Encode(const RecordRun& run, RecordBuffer& out) override {
    if (run.form == RecordRun::Form::kDecoded) {
      // The values hold the calling number behind the area code, if one
      // was given; the key takes it as the record has it.
      for (const DecodedRecord& record : run.decoded) {
        const DigitText calling = CallingNumber(record.bytes);
        Append(record.values, calling.view(), record.place.offset, out);
      }
      return;
    }
    run.ForEachRecord([&](CallRecord record, std::string_view date_text, const RecordPlace& place) {
      DecodeCallRecord(record, date_text, run.area_code, values_);
      if (!run.area_code.on) {
        Append(values_, values_[FieldId::kCallingNumber].Text(), place.offset, out);
        return;
      }
      const DigitText calling = CallingNumber(record);
      Append(values_, calling.view(), place.offset, out);
    });
  }

 private:
  static DigitText CallingNumber(std::span<const std::uint8_t> record) {
    return DecodeDigits(record.subspan(kCallingNumberOffset).first<kCallingNumberSize>());
  }

  void Append(const RecordValues& values, std::string_view calling_as_read, std::uint64_t offset,
              RecordBuffer& out) {
    CallColumns columns = ColumnsOf(values);
    // Texts from outside the record: a date made of a file name's tag, an
    // area code from the command line. The key takes them as stored.
    if (!IsAscii(columns.call_date)) {
      date_ = StoredText(columns.call_date);
      columns.call_date = date_;
    }
    if (!IsAscii(columns.calling_number)) {
      calling_ = StoredText(columns.calling_number);
      columns.calling_number = calling_;
    }
    const CallIdentity identity{.exchange = exchange_,
                                .call_date = columns.call_date,
                                .call_time = columns.call_time,
                                .calling_number = calling_as_read,
                                .called_number = columns.called_number,
                                .duration_s = columns.duration_s,
                                .units = columns.units,
                                .og_group = columns.og_group,
                                .ic_group = columns.ic_group};
    AppendCallRow(format_, columns, keys_.Digest(identity), offset, out);
  }

  RowFormat format_;
  std::string_view exchange_;
  CallKeyMaker keys_;
  RecordValues values_;
  std::string date_;
  std::string calling_;
};

namespace {

// How many calls ahead a load asks for the slot of a call's rank.
constexpr std::size_t kRankLookahead = 16;

std::string OptionsForMessage(std::string_view options) {
  return options.empty() ? std::string("no filter and no area code") : std::string(options);
}

std::string ExchangeForMessage(std::string_view exchange) {
  return exchange.empty() ? std::string("with no exchange")
                          : "as exchange " + std::string(exchange);
}

std::string Records(std::uint64_t count, std::string_view what) {
  return std::to_string(count) + (count == 1 ? " record " : " records ") + std::string(what);
}

}  // namespace

DatabaseStore::DatabaseStore(StoreBackend& backend, std::string options, std::string exchange,
                             StoreNote note, std::function<bool()> stop_requested)
    : backend_(backend),
      options_(StoredText(options)),
      exchange_(StoredText(exchange)),
      note_(std::move(note)),
      stop_requested_(std::move(stop_requested)) {}

// Defined here, where Encoder is complete: the header only declares it, and destroying encoders_
// needs the whole type.
DatabaseStore::~DatabaseStore() = default;

RecordEncoder& DatabaseStore::NewEncoder() {
  std::lock_guard lock(encoders_mutex_);
  encoders_.push_back(std::make_unique<Encoder>(backend_.row_format(), exchange_));
  return *encoders_.back();
}

Status DatabaseStore::StartFile(const ConsumedFile& file) {
  name_ = file.listed_name;
  file_index_ = file.file_index;
  loading_ = false;
  bytes_read_.reset();
  ranks_.Clear();
  if (file.path == "-") {
    return Skip(name_ + ": standard input cannot be loaded into a database", true);
  }
  if (backend_.IsOwnFile(std::string(file.path))) {
    return Skip(name_ + ": not loaded: it is the database itself", true);
  }
  return Plan(file);
}

bool DatabaseStore::Replaced(const std::string& path) const {
  return expected_ && platform::IdentityOf(path) != expected_;
}

Status DatabaseStore::Plan(const ConsumedFile& file) {
  const std::string path(file.path);
  // The file is measured here by its path, and read by the run through what
  // it opened: the two are one file only if it is the one expected, before
  // the measure and after.
  const std::string replaced =
      name_ + ": not loaded: another file took its place while it was read";
  if (Replaced(path)) return Skip(replaced, false);
  FileMeasure measure;
  if (Status status = MeasureFile(path, name_, &measure); !status.ok()) {
    return Skip(name_ + ": not loaded: " + status.message(), true);
  }
  const std::uint64_t covered = measure.covered;
  // A file with no whole record yet holds nothing a load could cover.
  if (covered == 0) return Skip(name_ + ": no records to load", false);
  ImportRow import;
  import.file_name = StoredText(name_);
  import.file_name_escaped = EscapedText(name_);
  import.file_size = covered;
  import.options = options_;
  import.exchange = exchange_;
  if (measure.tag_from_name) import.name_tag = StoredText(TagFromName(name_));
  if (Status status = backend_.Begin(import.file_name_escaped); !status.ok()) {
    return RolledBack(std::move(status));
  }
  std::vector<ImportRow> imports;
  if (Status status = backend_.FindImports(import, &imports); !status.ok()) {
    return RolledBack(std::move(status));
  }
  std::vector<std::uint64_t> sizes = {covered};
  for (const ImportRow& earlier : imports) {
    if (earlier.file_size < covered) sizes.push_back(earlier.file_size);
  }
  std::map<std::uint64_t, std::string> digests;
  if (Status status = PrefixDigests(path, sizes, &digests); !status.ok()) {
    backend_.Rollback();
    return Skip(name_ + ": not loaded: " + status.message(), true);
  }
  if (!digests.contains(covered)) {
    backend_.Rollback();
    return Skip(name_ + ": not loaded: the file became shorter while it was read", true);
  }
  if (Replaced(path)) {
    backend_.Rollback();
    return Skip(replaced, false);
  }

  const ImportPlan plan = PlanImport(import, digests, imports);
  switch (plan.kind) {
    case ImportPlan::Kind::kAlreadyImported:
      backend_.Rollback();
      imports_[file_index_] = plan.import_id;
      return Skip(name_ + ": already imported", false);
    case ImportPlan::Kind::kOtherExchange:
      backend_.Rollback();
      return Skip(name_ + ": already imported " + ExchangeForMessage(plan.earlier), true);
    case ImportPlan::Kind::kRefused:
      backend_.Rollback();
      return Skip(name_ + ": not loaded: its records were loaded before with other options (" +
                      OptionsForMessage(plan.earlier) + ")",
                  true);
    case ImportPlan::Kind::kWhole:
    case ImportPlan::Kind::kTail:
      break;
  }
  import.content_sha256 = digests[covered];
  bool added = false;
  if (Status status = backend_.AddImport(&import, &added); !status.ok()) {
    return RolledBack(std::move(status));
  }
  if (!added) {
    backend_.Rollback();
    return Skip(name_ + ": already imported", false);
  }
  loading_ = true;
  import_id_ = import.import_id;
  from_ = plan.from;
  end_ = covered;
  file_records_ = 0;
  ranks_.Reserve(covered / kRecordSize);
  return Status::Ok();
}

std::string DatabaseStore::RolledBackLine() const {
  if (backend_.keeps_cut_loads()) {
    return name_ + ": not imported; its next load takes up the calls already sent";
  }
  return name_ + ": nothing loaded; the file's load was rolled back";
}

Status DatabaseStore::RolledBack(Status status) {
  backend_.Rollback();
  return status;
}

Status DatabaseStore::GiveUp(Status status) {
  loading_ = false;
  backend_.Rollback();
  note_(RolledBackLine());
  return status;
}

Status DatabaseStore::Skip(std::string_view message, bool refused) {
  if (refused) ++refused_files_;
  note_(message);
  return Status::Ok();
}

Status DatabaseStore::StartSection(std::string_view tag, std::string_view) {
  if (!loading_) return Status::Ok();
  if (IsAscii(tag)) return backend_.StartSection(tag);
  return backend_.StartSection(StoredText(tag));
}

Status DatabaseStore::Take(std::string_view encoded, std::uint64_t) {
  if (stop_requested_ && stop_requested_()) {
    return Status::Stopped(std::string(backend_.target_name()) + ": the load was stopped");
  }
  if (!loading_) return Status::Ok();
  rows_.clear();
  FramedRows framed(encoded);
  for (FramedRow row; framed.Next(row);) rows_.push_back(row);
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (i + kRankLookahead < rows_.size()) {
      ranks_.Prefetch(rows_[i + kRankLookahead].digest.fingerprint);
    }
    const FramedRow& row = rows_[i];
    // The walk may read records that came after the file was measured.
    if (row.offset + kRecordSize > end_) continue;
    // The walk reads a grown file from its start, for the section's tag and
    // date: the records that earlier loads covered are ranked, not loaded.
    const std::uint64_t rank = ranks_.Next(row.digest.fingerprint);
    if (row.offset < from_) continue;
    const CallKey key = RankedKey(row.digest.first_key, rank);
    if (Status status = backend_.AddCall(row.offset, KeyText(key), row.columns); !status.ok()) {
      return GiveUp(std::move(status));
    }
    ++file_records_;
  }
  return Status::Ok();
}

Status DatabaseStore::EndFile(const Status& read) {
  if (!loading_) return Status::Ok();
  loading_ = false;
  ranks_.Clear();
  if (!read.ok()) return GiveUp(Status::Ok());
  // The file is measured apart from the run's read: one that grew after the
  // run had read it was measured past what the run read, and the imports row
  // would claim records that were never walked.
  if (bytes_read_ && *bytes_read_ < end_) {
    backend_.Rollback();
    return Skip(name_ +
                    ": nothing loaded; the file grew while it was read, and its load was "
                    "rolled back",
                true);
  }
  std::uint64_t added = 0;
  if (Status status = backend_.Commit(&added); !status.ok()) return GiveUp(std::move(status));
  ++loaded_files_;
  loaded_records_ += added;
  imports_[file_index_] = import_id_;
  std::string line = name_ + ": " + Records(added, "loaded");
  // Calls that a copy, an earlier form of the file or another name brought.
  if (added < file_records_)
    line += ", " + std::to_string(file_records_ - added) + " already stored";
  note_(line);
  return Status::Ok();
}

std::optional<std::int64_t> DatabaseStore::ImportOf(std::uint32_t file_index) const {
  const auto found = imports_.find(file_index);
  if (found == imports_.end()) return std::nullopt;
  return found->second;
}

void DatabaseStore::Abandon() {
  backend_.Rollback();
  ranks_.Clear();
  if (!loading_) return;
  loading_ = false;
  note_(RolledBackLine());
}

}  // namespace varnel
