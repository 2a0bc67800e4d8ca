// The configuration file of --config: KEY = VALUE lines, each KEY the long
// name of a command-line option, which a collector's service hands the tool
// so that no password shows on its command line.
#ifndef VARNEL_BATCH_CONFIG_FILE_H_
#define VARNEL_BATCH_CONFIG_FILE_H_

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace varnel {

struct ConfigSetting {
  int line = 0;
  std::string key;
  std::string value;
};

// The settings of a configuration file's text. A line is KEY = VALUE, blank,
// or a comment that starts with #. The value is the rest of the line as it
// stands, without the spaces at its ends, so that a password keeps its # and
// its quotes. A failure names the line but never shows it: it may hold a
// password.
[[nodiscard]] Status ParseConfigText(std::string_view text, std::vector<ConfigSetting>* settings);

// Lets `app` read its options from the file that `option_name` names,
// wherever the command line does not give them. Every key must name an
// option that a file may set; a failure is thrown as CLI::ConfigError.
CLI::Option* AddConfigOption(CLI::App& app, const std::string& option_name,
                             const std::string& help);

// Why the configuration file at `path` could not be read, as the system
// tells it.
std::string ConfigReadFailure(const std::string& path);

}  // namespace varnel

#endif  // VARNEL_BATCH_CONFIG_FILE_H_
