// What the rows of a version-1 database become in version 2: the imports'
// new columns and the calls' keys, worked out from what version 1 kept.
#ifndef VARNEL_STORE_VERSION1_ROWS_H_
#define VARNEL_STORE_VERSION1_ROWS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/call_key.h"
#include "store/call_ranks.h"

namespace varnel {

// An imports row of version 1, and the offset of its first call.
struct Version1Import {
  std::int64_t import_id = 0;
  std::string file_name;
  std::uint64_t file_size = 0;
  std::string options;
  std::optional<std::uint64_t> first_offset;  // none when it added no call
};

// The columns version 2 adds to an imports row, and its name as stored.
struct MigratedImport {
  std::string file_name;
  std::string file_name_escaped;
  // Version 1 did not keep it: a file whose first call lies at offset 0 has
  // no header, and its first section took the tag from the name.
  std::string name_tag;
};
MigratedImport MigrateImport(const Version1Import& import);

// A calls row of version 1.
struct Version1Call {
  std::int64_t import_id = 0;
  std::string_view source_file;
  std::uint64_t record_offset = 0;
  std::string_view call_date;
  std::string_view call_time;
  std::string_view calling_number;  // behind the import's area code, if it had one
  std::string_view called_number;
  std::uint64_t duration_s = 0;
  std::uint64_t units = 0;
  std::string_view og_group;  // empty for NULL
  std::string_view ic_group;
};

// Gives version 1's calls the keys that a load of their files would give
// them now, with no exchange. The rank of a call counts the calls before it
// in the same file: in its own import, and in the imports of the same name
// that it grew from, where its import added only calls past the end of the
// last one's. A later import of the file's bytes from the start (a shrunk,
// rewritten or reloaded file) ranks them afresh, so the calls it brought
// again get the keys they had.
class Version1Keys {
 public:
  explicit Version1Keys(const std::vector<Version1Import>& imports);

  // The calls come in the order of source_file, import_id, record_offset.
  CallKey Key(const Version1Call& call);

  // Calling numbers that could have been read with or without the area
  // code in front: both "code + number" and the whole text as it stands
  // would be stored the same. They are taken as read with the code in
  // front, which the short numbers it is for nearly always are.
  std::uint64_t ambiguous_numbers() const { return ambiguous_numbers_; }

 private:
  struct ImportFacts {
    std::uint64_t file_size = 0;
    std::string area_code;
  };

  std::string_view CallingAsRead(std::string_view stored, std::string_view area_code);

  std::unordered_map<std::int64_t, ImportFacts> imports_;
  CallKeyMaker keys_;
  CallRanks ranks_;
  std::string file_;                       // the source_file of the calls ranked
  std::optional<std::int64_t> import_id_;  // of the calls ranked
  std::uint64_t file_size_ = 0;            // that import's
  std::uint64_t ambiguous_numbers_ = 0;
};

// What a migration did, for its line: "calls.db: migrated to schema version
// 2: 5000 calls kept, 12 duplicates removed".
struct MigrationCounts {
  std::uint64_t kept = 0;
  std::uint64_t removed = 0;
  std::uint64_t ambiguous_numbers = 0;
};
std::string MigrationLine(std::string_view target, const MigrationCounts& counts);

// The area code that version 1's imports.options names; empty for none.
std::string AreaCodeOfOptions(std::string_view options);

}  // namespace varnel

#endif  // VARNEL_STORE_VERSION1_ROWS_H_
