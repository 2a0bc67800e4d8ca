// How DatabaseStore plans each file's load from the imports before it, encodes
// its rows on the workers, and commits or rolls back the file whole.
#include "store/database_store.h"

#include <map>

#include "billing/record_layout.h"
#include "store/file_measure.h"
#include "store/import_plan.h"

namespace varnel {

class DatabaseStore::Encoder final : public RecordEncoder {
 public:
  explicit Encoder(RowFormat format) : format_(format) {}

  void Encode(const RecordRun& run, RecordBuffer& out) override {
    if (run.form == RecordRun::Form::kDecoded) {
      for (const DecodedRecord& record : run.decoded) {
        AppendCallRow(format_, record.values, record.place.offset, out);
      }
      return;
    }
    run.ForEachRecord([&](CallRecord record, std::string_view date_text, const RecordPlace& place) {
      DecodeCallRecord(record, date_text, run.area_code, values_);
      AppendCallRow(format_, values_, place.offset, out);
    });
  }

 private:
  RowFormat format_;
  RecordValues values_;
};

namespace {

std::string OptionsForMessage(std::string_view options) {
  return options.empty() ? std::string("no filter and no area code") : std::string(options);
}

}  // namespace

DatabaseStore::DatabaseStore(StoreBackend& backend, std::string options, StoreNote note,
                             std::function<bool()> stop_requested)
    : backend_(backend),
      options_(std::move(options)),
      note_(std::move(note)),
      stop_requested_(std::move(stop_requested)) {}

DatabaseStore::~DatabaseStore() = default;

RecordEncoder& DatabaseStore::NewEncoder() {
  std::lock_guard lock(encoders_mutex_);
  encoders_.push_back(std::make_unique<Encoder>(backend_.row_format()));
  return *encoders_.back();
}

Status DatabaseStore::StartFile(const ConsumedFile& file) {
  name_ = file.listed_name;
  file_index_ = file.file_index;
  loading_ = false;
  if (file.path == "-") {
    return Skip(name_ + ": standard input cannot be loaded into a database", true);
  }
  if (backend_.IsOwnFile(std::string(file.path))) {
    return Skip(name_ + ": not loaded: it is the database itself", true);
  }
  return Plan(file);
}

Status DatabaseStore::Plan(const ConsumedFile& file) {
  const std::string path(file.path);
  std::uint64_t covered = 0;
  if (Status status = CoveredSize(path, name_, &covered); !status.ok()) {
    return Skip(name_ + ": not loaded: " + status.message(), true);
  }
  // A file with no whole record yet holds nothing a load could cover.
  if (covered == 0) return Skip(name_ + ": no records to load", false);
  if (Status status = backend_.Begin(name_); !status.ok()) {
    backend_.Rollback();
    return status;
  }
  std::vector<ImportRow> imports;
  if (Status status = backend_.FindImports(name_, covered, &imports); !status.ok()) {
    backend_.Rollback();
    return status;
  }
  std::vector<std::uint64_t> sizes = {covered};
  for (const ImportRow& import : imports) {
    if (import.file_size < covered) sizes.push_back(import.file_size);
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

  const ImportPlan plan = PlanImport(name_, covered, options_, digests, imports);
  switch (plan.kind) {
    case ImportPlan::Kind::kAlreadyImported:
      backend_.Rollback();
      imports_[file_index_] = plan.import_id;
      return Skip(name_ + ": already imported", false);
    case ImportPlan::Kind::kRefused:
      backend_.Rollback();
      return Skip(name_ + ": not loaded: its records were loaded before with other options (" +
                      OptionsForMessage(plan.earlier_options) + ")",
                  true);
    case ImportPlan::Kind::kWhole:
    case ImportPlan::Kind::kTail:
      break;
  }
  ImportRow import{0, name_, covered, digests[covered], options_};
  bool added = false;
  if (Status status = backend_.AddImport(&import, &added); !status.ok()) {
    backend_.Rollback();
    return status;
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
  return Status::Ok();
}

Status DatabaseStore::Skip(std::string_view message, bool refused) {
  if (refused) ++refused_files_;
  note_(message);
  return Status::Ok();
}

Status DatabaseStore::StartSection(std::string_view tag, std::string_view) {
  if (!loading_) return Status::Ok();
  return backend_.StartSection(tag);
}

Status DatabaseStore::Take(std::string_view encoded, std::uint64_t) {
  if (stop_requested_ && stop_requested_()) {
    return Status::Stopped(std::string(backend_.target_name()) + ": the load was stopped");
  }
  if (!loading_) return Status::Ok();
  FramedRows rows(encoded);
  std::uint64_t offset = 0;
  std::string_view columns;
  while (rows.Next(offset, columns)) {
    // The walk reads a grown file from its start, for the section's tag and
    // date, and may read records that came after the file was measured.
    if (offset < from_ || offset + kRecordSize > end_) continue;
    if (Status status = backend_.AddCall(offset, columns); !status.ok()) {
      loading_ = false;
      backend_.Rollback();
      note_(name_ + ": nothing loaded; the file's load was rolled back");
      return status;
    }
    ++file_records_;
  }
  return Status::Ok();
}

Status DatabaseStore::EndFile(const Status& read) {
  if (!loading_) return Status::Ok();
  loading_ = false;
  if (!read.ok()) {
    backend_.Rollback();
    note_(name_ + ": nothing loaded; the file's load was rolled back");
    return Status::Ok();
  }
  if (Status status = backend_.Commit(file_records_); !status.ok()) {
    backend_.Rollback();
    note_(name_ + ": nothing loaded; the file's load was rolled back");
    return status;
  }
  imports_[file_index_] = import_id_;
  ++loaded_files_;
  note_(name_ + ": " + std::to_string(file_records_) +
        (file_records_ == 1 ? " record loaded" : " records loaded"));
  return Status::Ok();
}

std::optional<std::int64_t> DatabaseStore::ImportOf(std::uint32_t file_index) const {
  const auto found = imports_.find(file_index);
  if (found == imports_.end()) return std::nullopt;
  return found->second;
}

void DatabaseStore::Abandon() {
  backend_.Rollback();
  if (!loading_) return;
  loading_ = false;
  note_(name_ + ": nothing loaded; the file's load was rolled back");
}

}  // namespace varnel
