// The rules that decide a load against the imports before it: the same content
// first, then the longest earlier load of the same name.
#include "store/import_plan.h"

namespace varnel {
namespace {

bool Covers(const ImportRow& import, const std::map<std::uint64_t, std::string>& digests) {
  const auto digest = digests.find(import.file_size);
  return digest != digests.end() && digest->second == import.content_sha256;
}

}  // namespace

ImportPlan PlanImport(std::string_view name, std::uint64_t covered, std::string_view options,
                      const std::map<std::uint64_t, std::string>& digests,
                      std::span<const ImportRow> imports) {
  const ImportRow* same_content = nullptr;
  for (const ImportRow& import : imports) {
    if (import.file_size != covered || !Covers(import, digests)) continue;
    if (import.options == options) {
      return {ImportPlan::Kind::kAlreadyImported, 0, {}, import.import_id};
    }
    same_content = &import;
  }
  if (same_content != nullptr) return {ImportPlan::Kind::kRefused, 0, same_content->options};

  // A load of the first bytes with other options would overlap this one on
  // every record the two share, so it refuses the file as well.
  const ImportRow* longest = nullptr;
  for (const ImportRow& import : imports) {
    if (import.file_name != name || import.file_size >= covered || !Covers(import, digests)) {
      continue;
    }
    if (import.options != options) return {ImportPlan::Kind::kRefused, 0, import.options};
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
