// The rules that decide a load against the imports before it: the same content
// first, then the longest earlier load of the same name.
#include "store/import_plan.h"

namespace varnel {
namespace {

bool Covers(const ImportRow& import, const std::map<std::uint64_t, std::string>& digests) {
  const auto digest = digests.find(import.file_size);
  return digest != digests.end() && digest->second == import.content_sha256;
}

// What an import of some of the file's records with other options or
// another exchange makes of the load.
std::optional<ImportPlan> Conflict(const ImportRow& file, const ImportRow& import) {
  if (import.options != file.options) {
    return ImportPlan{ImportPlan::Kind::kRefused, 0, import.options};
  }
  if (import.exchange != file.exchange) {
    return ImportPlan{ImportPlan::Kind::kOtherExchange, 0, import.exchange};
  }
  return std::nullopt;
}

}  // namespace

ImportPlan PlanImport(const ImportRow& file, const std::map<std::uint64_t, std::string>& digests,
                      std::span<const ImportRow> imports) {
  std::optional<ImportPlan> conflict;
  for (const ImportRow& import : imports) {
    if (import.file_size != file.file_size || import.name_tag != file.name_tag ||
        !Covers(import, digests)) {
      continue;
    }
    std::optional<ImportPlan> other = Conflict(file, import);
    if (!other) return {ImportPlan::Kind::kAlreadyImported, 0, {}, import.import_id};
    // The same options under another exchange tell more than other options.
    if (!conflict || other->kind == ImportPlan::Kind::kOtherExchange) conflict = std::move(other);
  }
  if (conflict) return *conflict;

  // A load of the first bytes with other options, or as another exchange,
  // would overlap this one on every record the two share, so it refuses the
  // file as well.
  const ImportRow* longest = nullptr;
  for (const ImportRow& import : imports) {
    if (import.file_name_escaped != file.file_name_escaped || import.file_size >= file.file_size ||
        import.name_tag != file.name_tag || !Covers(import, digests)) {
      continue;
    }
    if (std::optional<ImportPlan> other = Conflict(file, import)) return *other;
    if (longest == nullptr || import.file_size > longest->file_size) longest = &import;
  }
  if (longest != nullptr) return {ImportPlan::Kind::kTail, longest->file_size, {}};
  return {};
}

std::string ImportOptionsText(const std::optional<RecordFilter>& filter,
                              const std::optional<std::string>& area_code) {
  std::string text;
  if (filter) text += "--filter " + FilterText(*filter);
  // An empty area code changes no number.
  if (area_code && !area_code->empty()) {
    if (!text.empty()) text += ' ';
    text += "--area-code ";
    text += *area_code;
  }
  return text;
}

}  // namespace varnel
