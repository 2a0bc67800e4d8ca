// Registers the flag options with CLI11 and checks each value the way the
// rules read it.
#include "batch/flag_options.h"

#include <charconv>
#include <limits>
#include <vector>

#include "batch/option_checks.h"
#include "report/flags/list_file.h"

namespace varnel {
namespace {

// A whole number of at least `least`, and at most `most`.
std::uint64_t WholeNumber(const std::string& option, const std::string& text, std::uint64_t least,
                          std::uint64_t most, const std::string& what) {
  std::uint64_t value = 0;
  // For an unsigned type from_chars takes digits alone: a sign or a leading space fails at once,
  // and a number past 64 bits comes back as an error instead of wrapping. The comparison of `end`
  // refuses trailing text, so "15m" is an error and not 15.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < least || value > most) {
    throw CLI::ValidationError(option, "expected " + what + ", not " + text);
  }
  return value;
}

// Serves both list files, with `read` as the parser of the one wanted. The empty path is refused
// first, so `read` is never called with it, and a failed read becomes the usage error of the
// option, carrying the reader's own message.
std::vector<std::string> ListFile(const CLI::Option* option, const std::string& path,
                                  Status (*read)(const std::string&, std::vector<std::string>*)) {
  RequireNonEmpty(option, path);
  std::vector<std::string> entries;
  if (Status status = read(path, &entries); !status.ok()) {
    throw CLI::ValidationError(option->get_name(), status.message());
  }
  return entries;
}

}  // namespace

// CLI11 keeps references to the string members given here and fills them while parsing, so this
// object has to stay where it is until the parse is over. The values stay text until Read, which
// lets defaults and typed values pass the same checks.
void FlagArguments::AddTo(CLI::App& app, const std::string& group) {
  flags_option_ =
      app.add_option("--flags", csv_path_,
                     "flag unusual traffic into FILE.csv (and the report and the database, "
                     "when asked for), by six rules: night_international, hot_destination, "
                     "above_baseline, overlap (two calls of one number at once, a finding per "
                     "number per day), burst and long_call, as the options below set them; - "
                     "writes the CSV to standard output")
          ->type_name("FILE.csv")
          ->group(group);
  // Needs flags_option_ to be set already, so --flags is registered first. Through needs(), CLI11
  // refuses any of these options on a command line without --flags, instead of ignoring it.
  const auto add = [&](const char* name, std::string& value, const char* text, const char* type) {
    return app.add_option(name, value, text)->type_name(type)->needs(flags_option_)->group(group);
  };
  add("--night", night_,
      "night_international: calls started in this window, which may run past midnight, to a "
      "called number that begins with the international prefix; a finding per number per night, "
      "named by the day it starts (default: 00:00-06:00)",
      "HH:MM-HH:MM");
  add("--international-prefix", international_prefix_,
      "the international prefix of night_international (default: 00)", "DIGITS");
  // The option itself is kept, as for --flag-exempt, because Read has to tell an option that was
  // not given from one given with an empty value.
  hot_prefixes_option_ = add(
      "--hot-prefixes", hot_prefixes_path_,
      "hot_destination: calls to a called number that begins with a prefix of FILE, one a line, "
      "# starting a comment; a finding per number per day (default: no FILE, no rule)",
      "FILE");
  add("--baseline-factor", baseline_factor_,
      "above_baseline: a number's units on a day at least X times the median of its days with "
      "calls among the 28 before, when it called on 7 of them at least; a finding per number "
      "per day (default: 5)",
      "X");
  add("--baseline-min-units", baseline_min_units_,
      "above_baseline: and at least N units on that day (default: 100)", "N");
  add("--burst-calls", burst_calls_,
      "burst: at least N calls started by one number within --burst-minutes; a finding per "
      "number per day, for its busiest window (default: 7)",
      "N");
  add("--burst-minutes", burst_minutes_, "the window of burst in minutes (default: 15)", "M");
  add("--long-call-s", long_call_s_,
      "long_call: a call of at least S seconds; a finding per call (default: 10800)", "S");
  exempt_option_ =
      add("--flag-exempt", exempt_path_,
          "calling numbers of FILE, one a line (PBX lines), that neither overlap nor burst flags",
          "FILE");
}

std::optional<FlagTargets> FlagArguments::Read() const {
  // Covers both an AddTo that never ran and a command line without --flags. Past this point the
  // pointers to the options are set, since AddTo sets them together. The first value that fails
  // its check throws, so one error is told at a time.
  if (flags_option_ == nullptr || flags_option_->empty()) return std::nullopt;
  RequireNonEmpty(flags_option_, csv_path_);
  FlagTargets targets;
  targets.csv_path = csv_path_;
  FlagOptions& options = targets.options;
  const std::optional<NightWindow> night = ParseNightWindow(night_);
  if (!night) {
    throw CLI::ValidationError("--night",
                               "expected HH:MM-HH:MM, a window that does not end "
                               "where it starts, not " +
                                   night_);
  }
  options.night = *night;
  if (!IsNumberPrefix(international_prefix_)) {
    throw CLI::ValidationError("--international-prefix",
                               "expected 1 to 20 digits, not " + international_prefix_);
  }
  options.international_prefix = international_prefix_;
  // The factor is held as a whole number of thousandths, which is why more than three decimals are
  // refused.
  const std::optional<std::uint32_t> factor = ParseFactorMilli(baseline_factor_);
  if (!factor) {
    throw CLI::ValidationError(
        "--baseline-factor",
        "expected a number above 0 of at most three decimals, not " + baseline_factor_);
  }
  options.baseline_factor_milli = *factor;
  // Bounds the values that are narrowed to 32 bits below, so that the casts lose nothing:
  // 4294967296 is refused here, where the cast alone would turn it into 0.
  constexpr std::uint64_t kMost32 = std::numeric_limits<std::uint32_t>::max();
  options.baseline_min_units =
      WholeNumber("--baseline-min-units", baseline_min_units_, 1,
                  std::numeric_limits<std::uint64_t>::max(), "a whole number of units above 0");
  // The least is 2, because with 1 every single call would count as a burst.
  options.burst_calls = static_cast<std::uint32_t>(
      WholeNumber("--burst-calls", burst_calls_, 2, kMost32, "a whole number of calls above 1"));
  options.burst_minutes = static_cast<std::uint32_t>(WholeNumber(
      "--burst-minutes", burst_minutes_, 1, 24 * 60, "a whole number of minutes, 1 to 1440"));
  options.long_call_s = static_cast<std::uint32_t>(
      WholeNumber("--long-call-s", long_call_s_, 1, kMost32, "a whole number of seconds above 0"));
  // Asks whether the option was given, not whether its path is empty. An empty path thus still
  // reaches ListFile and is refused there; a test of the path would quietly leave the list out.
  // When the option is absent, the list keeps its initial value in FlagOptions.
  if (!hot_prefixes_option_->empty()) {
    options.hot_prefixes = ListFile(hot_prefixes_option_, hot_prefixes_path_, ReadHotPrefixes);
  }
  if (!exempt_option_->empty()) {
    options.exempt = ListFile(exempt_option_, exempt_path_, ReadExemptLines);
  }
  return targets;
}

}  // namespace varnel
