// The options of the rules that flag unusual traffic on varnel-batch's
// command line, read into the rules' settings.
#ifndef VARNEL_BATCH_FLAG_OPTIONS_H_
#define VARNEL_BATCH_FLAG_OPTIONS_H_

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "report/flags/flag_options.h"

namespace varnel {

// What a run with --flags asks of the rules.
struct FlagTargets {
  std::string csv_path;  // the findings as CSV
  FlagOptions options;
};

// The flag options as the command line gives them, before they are read.
class FlagArguments {
 public:
  // Adds the options to `app`, in the help group `group`.
  void AddTo(CLI::App& app, const std::string& group);
  // Once the command line is parsed: the rules' settings, their list files
  // read; none without --flags. A value the rules cannot take throws a
  // CLI::ValidationError that names its option.
  std::optional<FlagTargets> Read() const;

 private:
  CLI::Option* flags_option_ = nullptr;
  CLI::Option* hot_prefixes_option_ = nullptr;
  CLI::Option* exempt_option_ = nullptr;
  std::string csv_path_;
  std::string night_ = "00:00-06:00";
  std::string international_prefix_ = "00";
  std::string hot_prefixes_path_;
  std::string baseline_factor_ = "5";
  std::string baseline_min_units_ = "100";
  std::string burst_calls_ = "7";
  std::string burst_minutes_ = "15";
  std::string long_call_s_ = "10800";
  std::string exempt_path_;
};

}  // namespace varnel

#endif  // VARNEL_BATCH_FLAG_OPTIONS_H_
