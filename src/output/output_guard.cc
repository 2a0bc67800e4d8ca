// The output guard's comparisons, by identity for files that exist and by
// planned location for those that do not, and the text of a refusal.
#include "output/output_guard.h"

namespace varnel {

void OutputGuard::AddInput(const std::string& path, std::string name) {
  AddInput(platform::IdentityOf(path), std::move(name));
}

void OutputGuard::AddInput(std::optional<platform::FileIdentity> identity, std::string name) {
  // An input without an identity is left out, as there is nothing to compare.
  if (identity) known_.push_back({*identity, std::move(name), true});
}

Status OutputGuard::Claim(const std::string& path, std::string_view name) {
  if (std::optional<platform::FileIdentity> identity = platform::IdentityOf(path)) {
    return Claim(identity, name);
  }
  std::string where = platform::PlannedLocation(path);
  for (const auto& [planned, planned_name] : planned_) {
    // The identity stays empty because Refuse reads only the name and the input flag.
    if (planned == where) return Refuse(name, {{}, planned_name, false});
  }
  planned_.emplace_back(std::move(where), std::string(name));
  return Status::Ok();
}

Status OutputGuard::Claim(std::optional<platform::FileIdentity> identity, std::string_view name) {
  // An output that does not exist yet cannot be anything read or written.
  if (!identity) return Status::Ok();
  for (const Known& known : known_) {
    if (known.identity == *identity) return Refuse(name, known);
  }
  known_.push_back({*identity, std::string(name), false});
  return Status::Ok();
}

Status OutputGuard::Refuse(std::string_view name, const Known& known) {
  std::string message = "output '";
  message += name;
  message += known.input ? "' is the input file '" : "' is the same file as output '";
  message += known.name;
  message += "'";
  refused_ = true;
  return Status::Refused(std::move(message));
}

}  // namespace varnel
