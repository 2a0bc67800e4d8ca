// The calls of a database handed to a run as its files, sections and
// records, streamed as the database gives them.
#include "store/stored_records.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

#include "billing/calendar.h"
#include "billing/record_decode.h"

namespace varnel {
namespace {

bool SameFile(const ImportRow& a, const ImportRow& b) {
  return a.file_name_escaped == b.file_name_escaped && a.exchange == b.exchange &&
         a.options == b.options && a.name_tag == b.name_tag;
}

// The date of a section as its header gave it, which the store does not
// keep: the day and month of its tag "DDMM" in the year that makes its first
// call's date that day or the day before, as the date rule does; that call's
// date when no such day is found.
std::string SectionDateText(std::string_view tag, std::string_view first_date) {
  const std::optional<CivilDate> first = ReadDateText(first_date);
  const std::optional<int> day = ReadDigits(tag, 0, 2);
  const std::optional<int> month = ReadDigits(tag, 2, 2);
  if (tag.size() != 4 || !first || !day || !month) return std::string(first_date);
  for (const int year : {first->year, first->year + 1}) {
    if (year > 9999) break;
    std::string date = std::to_string(year) + "/00/00";
    date.replace(5, 2, tag.substr(2, 2));
    date.replace(8, 2, tag.substr(0, 2));
    if (!ReadDateText(date)) continue;
    const std::optional<FixedText<10>> before = DayBefore(date);
    if (date == first_date || (before && before->view() == first_date)) return date;
  }
  return std::string(first_date);
}

// Hands the calls to the sink as files and sections: a file starts where the
// calls' load is of another file than the one before, a section where the
// tag changes or the file starts.
class CallsToSink {
 public:
  CallsToSink(RecordSink& sink, const std::vector<StoredFile>& files) : sink_(sink), files_(files) {
    for (std::size_t f = 0; f < files.size(); ++f) {
      for (const std::int64_t load : files[f].loads) file_of_[load] = f;
    }
  }

  Status Take(const StoredCall& call) {
    const std::size_t file = file_of_.at(call.record.origin.load);
    if (!current_ || *current_ != file) {
      if (Status status = EndFile(Status::Ok()); !status.ok()) return Failed(std::move(status));
      current_ = file;
      const ImportRow& row = *files_[file].first;
      if (Status status = sink_.StartFile({row.file_name, row.exchange}); !status.ok()) {
        return Failed(std::move(status));
      }
      in_section_ = false;
    }
    if (!in_section_ || call.section_tag != tag_) {
      in_section_ = true;
      tag_.assign(call.section_tag);
      if (Status status = sink_.StartSection(tag_, SectionDateText(tag_, call.record.date));
          !status.ok()) {
        return Failed(std::move(status));
      }
    }
    if (Status status = sink_.Add(call.record); !status.ok()) return Failed(std::move(status));
    return Status::Ok();
  }

  // Ends the file being read, if any, with what its read came to.
  Status EndFile(const Status& read) {
    if (!current_) return Status::Ok();
    current_.reset();
    return sink_.EndFile(read);
  }

  bool sink_failed() const { return sink_failed_; }

 private:
  Status Failed(Status status) {
    sink_failed_ = true;
    return status;
  }

  RecordSink& sink_;
  const std::vector<StoredFile>& files_;
  std::unordered_map<std::int64_t, std::size_t> file_of_;
  std::optional<std::size_t> current_;
  bool in_section_ = false;
  std::string tag_;
  bool sink_failed_ = false;
};

}  // namespace

std::vector<StoredFile> GroupLoads(const std::vector<ImportRow>& imports,
                                   const std::vector<std::string>& exchanges) {
  std::vector<StoredFile> files;
  // Of each file, the bytes its last load covers.
  std::vector<std::uint64_t> covered;
  for (const ImportRow& row : imports) {
    if (!exchanges.empty() &&
        std::find(exchanges.begin(), exchanges.end(), row.exchange) == exchanges.end()) {
      continue;
    }
    // The latest file of the same name decides: a load of next year's file
    // follows a load of this year's.
    std::size_t grown = files.size();
    for (std::size_t f = files.size(); f-- > 0;) {
      if (SameFile(*files[f].first, row)) {
        if (row.file_size > covered[f]) grown = f;
        break;
      }
    }
    if (grown == files.size()) {
      files.push_back({&row, {}});
      covered.push_back(0);
    }
    files[grown].loads.push_back(row.import_id);
    covered[grown] = row.file_size;
  }
  return files;
}

Status StoredRecords::Read(RecordSink& sink) {
  std::vector<ImportRow> imports;
  if (Status status = backend_.ReadImports(&imports); !status.ok()) return status;
  const std::vector<StoredFile> files = GroupLoads(imports, selection_.exchanges);
  CallRead read;
  read.since = selection_.since;
  read.until = selection_.until;
  for (const StoredFile& file : files) read.files.push_back(file.loads);
  CallsToSink to_sink(sink, files);
  const Status status =
      backend_.ReadCalls(read, [&to_sink](const StoredCall& call) { return to_sink.Take(call); });
  if (to_sink.sink_failed()) return status;
  if (Status ended = to_sink.EndFile(status); !ended.ok()) return ended;
  return status;
}

}  // namespace varnel
