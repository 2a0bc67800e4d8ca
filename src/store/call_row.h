// A call's database row as an encoder makes it and a backend reads it: framed
// rows of fields for SQLite, of COPY text for PostgreSQL.
#ifndef VARNEL_STORE_CALL_ROW_H_
#define VARNEL_STORE_CALL_ROW_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "billing/fixed_text.h"
#include "output/record_consumer.h"
#include "store/call_key.h"

namespace varnel {

// "YYYY-MM-DD HH:MM:SS" from a record's date text "YYYY/MM/DD" and time text
// "HH:MM:SS", the time taken as the call's start; nothing when the date is no
// calendar date or the time no clock time (25:00:00, say).
std::optional<FixedText<19>> CallStartText(std::string_view date, std::string_view time);

// "YYYY-MM-DD 00:00:00", the start of a date "YYYY/MM/DD" as call_start
// holds it, or of the day after it with `day_after`; empty for no date.
std::string DayStartText(std::string_view date, bool day_after);

// How the record-dependent columns of a row travel from an encoder to the
// database: as fields for a prepared statement, or as the tail of a line of
// COPY's text format.
enum class RowFormat { kFields, kCopyText };

// The columns of a call that its record gives, as they are stored: valid
// UTF-8, the area code applied.
struct CallColumns {
  std::string_view call_date;
  std::string_view call_time;
  std::string_view calling_number;
  std::string_view called_number;
  std::uint64_t duration_s = 0;
  std::uint64_t units = 0;
  std::string_view og_group;  // empty for none, stored as NULL
  std::string_view ic_group;
};

// Appends one framed row: the record's offset, its digest, the length of
// what follows, then the columns from call_date to ic_group in `format`
// (for kCopyText, record_offset's text before them, and no line end).
void AppendCallRow(RowFormat format, const CallColumns& columns, const CallDigest& digest,
                   std::uint64_t offset, RecordBuffer& out);

// One row of a Take, as AppendCallRow framed it.
struct FramedRow {
  std::uint64_t offset = 0;
  CallDigest digest;
  std::string_view columns;
};

// Walks the framed rows of a Take.
class FramedRows {
 public:
  explicit FramedRows(std::string_view bytes) : rest_(bytes) {}
  // False at the end.
  bool Next(FramedRow& row);

 private:
  std::string_view rest_;
};

// The columns of a kFields row, in table order. A missing text is NULL.
struct CallFields {
  std::string_view call_date;
  std::string_view call_time;
  std::optional<std::string_view> call_start;
  std::string_view calling_number;
  std::string_view called_number;
  std::int64_t duration_s = 0;
  std::int64_t units = 0;
  std::optional<std::string_view> og_group;
  std::optional<std::string_view> ic_group;
};
CallFields ReadCallFields(std::string_view columns);

// Appends `text` escaped for a field of COPY's text format.
void AppendCopyText(std::string_view text, std::string& out);

// The parts of a row of calls in COPY's text format that its file and section
// give, and whole rows made with them.
class CopyLineParts {
 public:
  // import_id, exchange and source_file of the rows to come.
  void StartFile(std::string_view import_id, std::string_view exchange, std::string_view file_name);
  // Their section_tag; empty until a section is named.
  void StartSection(std::string_view tag);
  // Appends a whole row in table order, without its line end: the file's
  // columns, the record_offset that opens a kCopyText row's `columns`, the
  // section's tag, the rest of the columns, then the call key.
  void Append(std::string_view columns, std::string_view call_key, std::string& out) const;

 private:
  std::string file_prefix_;    // each column with the tab after it
  std::string section_field_;  // the same
};

}  // namespace varnel

#endif  // VARNEL_STORE_CALL_ROW_H_
