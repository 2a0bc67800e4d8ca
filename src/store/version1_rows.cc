// The version-1 rows' keys: the calling number before the area code worked
// out again, and ranks counted over the imports that a file grew through.
#include "store/version1_rows.h"

#include "billing/field_decoders.h"
#include "billing/section_scanner.h"
#include "store/stored_text.h"

namespace varnel {

MigratedImport MigrateImport(const Version1Import& import) {
  MigratedImport migrated;
  migrated.file_name = StoredText(import.file_name);
  migrated.file_name_escaped = EscapedText(import.file_name);
  if (import.first_offset == 0) migrated.name_tag = StoredText(TagFromName(import.file_name));
  return migrated;
}

std::string MigrationLine(std::string_view target, const MigrationCounts& counts) {
  std::string line =
      std::string(target) + ": migrated to schema version 2: " + std::to_string(counts.kept) +
      (counts.kept == 1 ? " call" : " calls") + " kept, " + std::to_string(counts.removed) +
      (counts.removed == 1 ? " duplicate" : " duplicates") + " removed";
  if (counts.ambiguous_numbers > 0) {
    line += "; the area code was taken as put before " + std::to_string(counts.ambiguous_numbers) +
            (counts.ambiguous_numbers == 1 ? " calling number" : " calling numbers") +
            " that may have begun with it";
  }
  return line;
}

std::string AreaCodeOfOptions(std::string_view options) {
  // ImportOptionsText puts it last. A filter's text that holds the option's
  // own words could be taken for it: the first place they stand is taken.
  constexpr std::string_view kFirst = "--area-code ";
  constexpr std::string_view kLater = " --area-code ";
  if (options.starts_with(kFirst)) return std::string(options.substr(kFirst.size()));
  const std::size_t at = options.find(kLater);
  if (at == std::string_view::npos) return {};
  return std::string(options.substr(at + kLater.size()));
}

Version1Keys::Version1Keys(const std::vector<Version1Import>& imports) {
  for (const Version1Import& import : imports) {
    imports_[import.import_id] = {import.file_size, AreaCodeOfOptions(import.options)};
  }
}

std::string_view Version1Keys::CallingAsRead(std::string_view stored, std::string_view area_code) {
  // The code went before numbers that AreaCodeApplies to, and no other.
  if (area_code.empty() || !stored.starts_with(area_code)) return stored;
  const std::string_view rest = stored.substr(area_code.size());
  if (!AreaCodeApplies(rest)) return stored;
  // A number the code applies to would have got it: this one cannot be one
  // as read.
  if (!AreaCodeApplies(stored)) ++ambiguous_numbers_;
  return rest;
}

CallKey Version1Keys::Key(const Version1Call& call) {
  const auto found = imports_.find(call.import_id);
  const ImportFacts facts = found == imports_.end() ? ImportFacts{} : found->second;
  if (call.source_file != file_) {
    file_ = call.source_file;
    import_id_.reset();
  }
  if (import_id_ != call.import_id) {
    // The first call of another import of the file: one that grew from the
    // last import added only calls past what that one covered.
    const bool grown =
        import_id_ && file_size_ <= call.record_offset && file_size_ < facts.file_size;
    if (!grown) ranks_.Clear();
    import_id_ = call.import_id;
    file_size_ = facts.file_size;
  }
  const std::string date = StoredText(call.call_date);
  const CallIdentity identity{.exchange = "",
                              .call_date = date,
                              .call_time = call.call_time,
                              .calling_number = CallingAsRead(call.calling_number, facts.area_code),
                              .called_number = call.called_number,
                              .duration_s = call.duration_s,
                              .units = call.units,
                              .og_group = call.og_group,
                              .ic_group = call.ic_group};
  const CallDigest digest = keys_.Digest(identity);
  return RankedKey(digest.first_key, ranks_.Next(digest.fingerprint));
}

}  // namespace varnel
