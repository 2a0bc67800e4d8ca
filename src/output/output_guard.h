// The output guard: keeps a run from writing over one of its inputs or over
// another of its outputs, by the files' identities.
#ifndef VARNEL_OUTPUT_OUTPUT_GUARD_H_
#define VARNEL_OUTPUT_OUTPUT_GUARD_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_identity.h"
#include "platform/status.h"

namespace varnel {

// Keeps a run from writing over what it reads: every output is compared by
// identity with every input and with the outputs claimed before it, so that
// another spelling, a symbolic link or a hard link is caught as well. An
// input named twice is no fault; it is only read twice.
class OutputGuard {
 public:
  // `name` is the input as the run lists it.
  void AddInput(const std::string& path, std::string name);
  void AddInput(std::optional<platform::FileIdentity> identity, std::string name);

  // Fails, and from then on refused() is true, when the file at `path` is an
  // input or an output claimed before; `name` stands for it in the message.
  // An output that does not exist yet is compared by the place it will have.
  [[nodiscard]] Status Claim(const std::string& path, std::string_view name);
  [[nodiscard]] Status Claim(std::optional<platform::FileIdentity> identity, std::string_view name);

  bool refused() const { return refused_; }

 private:
  struct Known {
    platform::FileIdentity identity;
    std::string name;
    bool input = false;
  };

  Status Refuse(std::string_view name, const Known& known);

  std::vector<Known> known_;
  // Outputs that do not exist yet, by PlannedLocation.
  std::vector<std::pair<std::string, std::string>> planned_;
  bool refused_ = false;
};

}  // namespace varnel

#endif  // VARNEL_OUTPUT_OUTPUT_GUARD_H_
