#include "output/output_guard.h"

namespace varnel {

void OutputGuard::AddInput(const std::string& path, std::string name) {
  AddInput(platform::IdentityOf(path), std::move(name));
}

void OutputGuard::AddInput(std::optional<platform::FileIdentity> identity, std::string name) {
  if (identity) known_.push_back({*identity, std::move(name), true});
}

Status OutputGuard::Claim(const std::string& path, std::string_view name) {
  return Claim(platform::IdentityOf(path), name);
}

Status OutputGuard::Claim(std::optional<platform::FileIdentity> identity, std::string_view name) {
  // An output that does not exist yet cannot be anything read or written.
  if (!identity) return Status::Ok();
  for (const Known& known : known_) {
    if (known.identity != *identity) continue;
    // The same output claimed again under its own name is the same output,
    // as a section tag met twice is.
    if (!known.input && known.name == name) return Status::Ok();
    std::string message = "output '";
    message += name;
    message += known.input ? "' is the input file '" : "' is the same file as output '";
    message += known.name;
    message += "'";
    refused_ = true;
    return Status::Error(std::move(message));
  }
  known_.push_back({*identity, std::string(name), false});
  return Status::Ok();
}

}  // namespace varnel
