// RecordSource, records read back from where they were kept, such as a
// database, that a run takes in place of billing files: the files, their
// sections and the values of their records, in order.
#ifndef VARNEL_OUTPUT_RECORD_SOURCE_H_
#define VARNEL_OUTPUT_RECORD_SOURCE_H_

#include <cstdint>
#include <string_view>

#include "output/record_consumer.h"
#include "platform/status.h"

namespace varnel {

// A file as a source gives it: the name it was listed by when it was read,
// and the exchange it came from (empty for none).
struct SourceFile {
  std::string_view name;
  std::string_view exchange;
};

// One record's values as they were kept: the texts as its line shows them
// (the area code applied, the date rule too), the counts, and where it lay
// in its file. The texts hold until Add returns.
struct SourceRecord {
  std::string_view date;
  std::string_view time;
  std::string_view calling_number;
  std::string_view called_number;
  std::uint64_t duration_s = 0;
  std::uint64_t units = 0;
  std::string_view og_group;  // empty for none
  std::string_view ic_group;
  std::uint64_t offset = 0;  // of the record in its file
  RecordOrigin origin;
};

// Takes what a source reads, in its order: a file's start, then its sections
// each with its records, then its end. A failure returned ends the read.
class RecordSink {
 public:
  virtual ~RecordSink() = default;

  [[nodiscard]] virtual Status StartFile(const SourceFile& file) = 0;
  [[nodiscard]] virtual Status StartSection(std::string_view tag, std::string_view date_text) = 0;
  [[nodiscard]] virtual Status Add(const SourceRecord& record) = 0;
  // `read` tells whether the file was read to its end.
  [[nodiscard]] virtual Status EndFile(const Status& read) = 0;
};

// Records kept elsewhere, read back in the order of their files, then of
// their offsets; the files in the order they were first kept.
class RecordSource {
 public:
  virtual ~RecordSource() = default;

  // The source as messages and the progress name it.
  virtual std::string_view name() const = 0;
  // Hands every record to `sink`. A failure of the sink is returned as it
  // came; a failure of the source's own is told to the sink's EndFile for
  // the file it cut short, and returned too.
  [[nodiscard]] virtual Status Read(RecordSink& sink) = 0;
};

}  // namespace varnel

#endif  // VARNEL_OUTPUT_RECORD_SOURCE_H_
