// The usage errors of option values that several options share.
#include "batch/option_checks.h"

namespace varnel {

void RequireNonEmpty(const CLI::Option* option, const std::string& value) {
  if (!option->empty() && value.empty()) {
    throw CLI::ValidationError(option->get_name(),
                               "an empty " + option->get_type_name() + " names no file");
  }
}

}  // namespace varnel
