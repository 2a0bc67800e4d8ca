// How StoreCopy turns the source's loads into the target's: each load's
// imports row as the source has it, its calls under their stored keys, one
// transaction a load.
#include "store/store_copy.h"

#include <algorithm>

#include "store/call_key.h"
#include "store/call_row.h"

namespace varnel {

// Frames each record as a load does, the key the source gave it in place of
// a digest's, and its load in place of the digest's fingerprint, which a
// copy, ranking nothing, has no use for.
class StoreCopy::Encoder final : public RecordEncoder {
 public:
  explicit Encoder(RowFormat format) : format_(format) {}

  void Encode(const RecordRun& run, RecordBuffer& out) override {
    // A store hands on decoded records only.
    for (const DecodedRecord& record : run.decoded) {
      CallDigest digest;
      // A key of another length is no key of this system's: it is framed
      // empty, and Take refuses it.
      digest.first_key.fill('\0');
      if (record.origin.key.size() == kCallKeySize) {
        std::copy(record.origin.key.begin(), record.origin.key.end(), digest.first_key.begin());
      }
      digest.fingerprint = static_cast<std::uint64_t>(record.origin.load);
      AppendCallRow(format_, ColumnsOf(record.values), digest, record.place.offset, out);
    }
  }

 private:
  RowFormat format_;
};

namespace {

// Before the digest of the bytes a row of part of a file covers: no digest
// of a load's is that.
constexpr std::string_view kPartDigest = "part:";

std::string ExchangeText(std::string_view exchange) {
  return exchange.empty() ? std::string("no exchange") : "exchange " + std::string(exchange);
}

std::string Records(std::uint64_t count, std::string_view what) {
  return std::to_string(count) + (count == 1 ? " record " : " records ") + std::string(what);
}

}  // namespace

StoreCopy::StoreCopy(StoreBackend& target, const std::vector<ImportRow>& loads,
                     std::string narrowed, StoreNote note)
    : target_(target), narrowed_(std::move(narrowed)), note_(std::move(note)) {
  for (const ImportRow& row : loads) loads_[row.import_id] = row;
}

StoreCopy::~StoreCopy() = default;

RecordEncoder& StoreCopy::NewEncoder() {
  std::lock_guard lock(encoders_mutex_);
  encoders_.push_back(std::make_unique<Encoder>(target_.row_format()));
  return *encoders_.back();
}

Status StoreCopy::StartFile(const ConsumedFile& file) {
  Status ended = EndLoad();
  name_ = file.listed_name;
  in_section_ = false;
  has_load_ = false;
  return ended;
}

Status StoreCopy::StartSection(std::string_view tag, std::string_view) {
  tag_.assign(tag);
  in_section_ = true;
  if (!loading_) return Status::Ok();
  if (Status status = target_.StartSection(tag_); !status.ok()) return RolledBack(status);
  return Status::Ok();
}

Status StoreCopy::StartLoad(std::int64_t load) {
  if (Status status = EndLoad(); !status.ok()) return status;
  has_load_ = true;
  load_ = load;
  const auto found = loads_.find(load);
  if (found == loads_.end()) {
    return Status::BadInput(name_ + ": a call read back belongs to no load of the source");
  }
  ImportRow row = found->second;
  row.import_id = 0;
  // A row of part of a file claims none of its content: a load of the file
  // itself is then no import of the same records, and brings the calls that
  // the copy left out.
  const bool part = !narrowed_.empty();
  if (part) {
    row.options += (row.options.empty() ? "" : " ") + narrowed_;
    row.content_sha256.insert(0, kPartDigest);
  }
  if (Status status = target_.Begin(row.file_name_escaped); !status.ok()) {
    return RolledBack(status);
  }
  std::vector<ImportRow> imports;
  if (Status status = target_.FindImports(row, &imports); !status.ok()) return RolledBack(status);
  // The target's imports of the same content decide, as they decide a load
  // of the file; parts of a file taken another way may lie side by side.
  const ImportPlan plan = PlanImport(row, {{row.file_size, row.content_sha256}}, imports);
  if (plan.kind == ImportPlan::Kind::kAlreadyImported) {
    return PassOver(name_ + ": already imported");
  }
  if (!part && plan.kind == ImportPlan::Kind::kOtherExchange) {
    ++refused_files_;
    return PassOver(name_ + ": not copied: " + std::string(target_.target_name()) +
                    " holds its records as the calls of " + ExchangeText(plan.earlier));
  }
  if (!part && plan.kind == ImportPlan::Kind::kRefused) {
    ++refused_files_;
    return PassOver(name_ + ": not copied: " + std::string(target_.target_name()) +
                    " holds its records loaded with other options (" +
                    (plan.earlier.empty() ? "none" : plan.earlier) + ")");
  }
  bool added = false;
  if (Status status = target_.AddImport(&row, &added); !status.ok()) return RolledBack(status);
  if (!added) return PassOver(name_ + ": already imported");
  loading_ = true;
  load_records_ = 0;
  if (in_section_) {
    if (Status status = target_.StartSection(tag_); !status.ok()) return RolledBack(status);
  }
  return Status::Ok();
}

Status StoreCopy::PassOver(std::string_view line) {
  target_.Rollback();
  note_(line);
  return Status::Ok();
}

Status StoreCopy::Take(std::string_view encoded, std::uint64_t) {
  FramedRows rows(encoded);
  for (FramedRow row; rows.Next(row);) {
    const auto load = static_cast<std::int64_t>(row.digest.fingerprint);
    if (!has_load_ || load != load_) {
      if (Status status = StartLoad(load); !status.ok()) return status;
    }
    if (!loading_) continue;
    if (row.digest.first_key[0] == '\0') {
      return RolledBack(Status::BadInput(name_ + ": a call read back has no key of varnel's"));
    }
    if (Status status = target_.AddCall(row.offset, KeyText(row.digest.first_key), row.columns);
        !status.ok()) {
      return RolledBack(status);
    }
    ++load_records_;
  }
  return Status::Ok();
}

Status StoreCopy::EndLoad() {
  if (!loading_) return Status::Ok();
  std::uint64_t added = 0;
  if (Status status = target_.Commit(&added); !status.ok()) return RolledBack(std::move(status));
  loading_ = false;
  ++copied_loads_;
  copied_records_ += added;
  std::string line = name_ + ": " + Records(added, "copied");
  if (added < load_records_) {
    line += ", " + std::to_string(load_records_ - added) + " already stored";
  }
  note_(line);
  return Status::Ok();
}

std::string StoreCopy::RolledBackLine() const {
  // A target without transactions keeps the calls already sent.
  return name_ + (target_.keeps_cut_loads()
                      ? ": not copied whole; its next copy takes up the calls already sent"
                      : ": nothing copied; the copy of the file was rolled back");
}

void StoreCopy::RollBack() {
  if (loading_) note_(RolledBackLine());
  loading_ = false;
  target_.Rollback();
}

Status StoreCopy::RolledBack(Status status) {
  RollBack();
  return status;
}

Status StoreCopy::EndFile(const Status& read) {
  // What a read cut short gave is not the whole of the load: none of it goes
  // in, and the run tells of the read.
  if (!read.ok()) {
    RollBack();
    return Status::Ok();
  }
  return EndLoad();
}

void StoreCopy::Abandon() { RollBack(); }

}  // namespace varnel
