// The import plan: what a load of a file does, from the earlier imports that
// bear on it, and the options text kept with each import.
#ifndef VARNEL_STORE_IMPORT_PLAN_H_
#define VARNEL_STORE_IMPORT_PLAN_H_

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output/record_filter.h"

namespace varnel {

// A row of the imports table.
struct ImportRow {
  std::int64_t import_id = 0;
  std::string file_name;
  std::uint64_t file_size = 0;  // bytes from the start that this and earlier loads cover
  std::string content_sha256;   // of those bytes
  std::string options;          // the filter and area code that shaped the rows
};

// What a load of a file does, from the imports that bear on it.
struct ImportPlan {
  enum class Kind {
    kWhole,            // every record of the file
    kTail,             // the file has grown: the records from `from` on
    kAlreadyImported,  // the same content with the same options is in
    kRefused,          // some of the bytes were loaded with `earlier_options`
  };
  Kind kind = Kind::kWhole;
  std::uint64_t from = 0;
  std::string earlier_options;
  std::int64_t import_id = 0;  // kAlreadyImported: the import that holds the records
};

// `covered` bytes of the file called `name` are to be loaded with `options`;
// `digests` holds the digest of the file's first n bytes for every n ≤
// covered that an import in `imports` covers. An import of the same content
// decides, whatever its name; then the longest import of the same name whose
// bytes the file starts with. Anything else is a new file, next year's file
// of the same name among them.
ImportPlan PlanImport(std::string_view name, std::uint64_t covered, std::string_view options,
                      const std::map<std::uint64_t, std::string>& digests,
                      std::span<const ImportRow> imports);

// The text kept in imports.options: the filter and the area code, as the
// command line gives them.
std::string ImportOptionsText(const std::optional<RecordFilter>& filter,
                              const std::optional<std::string>& area_code);

}  // namespace varnel

#endif  // VARNEL_STORE_IMPORT_PLAN_H_
