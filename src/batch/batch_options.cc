// The command line of varnel-batch, parsed with CLI11: its options in their
// help groups, each value checked and turned into what the run means.
#include "batch/batch_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <iostream>
#include <string_view>
#include <utility>
#include <vector>

#include "batch/config_file.h"
#include "batch/help_format.h"
#include "batch/option_checks.h"
#include "batch/trunk_options.h"
#include "platform/paths.h"
#include "varnel/version.h"

namespace varnel {
namespace {

// The status of each refused command line, returned with no options, so that main gives it back
// before it opens a screen or a consumer. Help and version also come back without options, but
// with 0.
constexpr int kUsageStatus = 2;

// The groups of `--help`, in the order it lists them.
enum class OptionGroup { kInput, kOutput, kFields, kFilter, kDatabase, kReport, kFlags, kOther };
// Indexed by the value of OptionGroup, so both lists must keep the same order and length. The help
// formatter is given the same names for its order of groups.
constexpr std::array<std::string_view, 8> kGroupNames = {"Input",    "Output", "Fields", "Filter",
                                                         "Database", "Report", "Flags",  "Other"};

// Returns the option it was given, so it can wrap a whole chain of CLI11 calls and the result can
// still be kept for excludes, needs or a later test of whether the option was given.
CLI::Option* InGroup(CLI::Option* option, OptionGroup group) {
  return option->group(std::string(kGroupNames[static_cast<std::size_t>(group)]));
}

// Field names in Check1 order: position k stands for FieldId k+1.
constexpr std::array<std::string_view, kOutputFieldCount> kFieldNames = {
    "date", "time", "calling", "called", "duration", "units", "og", "ic"};

// Cuts the list at its commas and ticks one check per name, so order and repeats make no
// difference: "time,date,time" ticks checks 1 and 0 and selects date, then time. Names must match
// exactly; blanks are not trimmed, so "date, time" fails on " time". An empty list ticks nothing.
// An unknown name throws the ValidationError that ParseBatchCommand reports.
FieldSelection ParseFields(const std::string& list) {
  FieldChecks checks{};
  std::string_view rest = list;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    // The last name has no comma after it. Without the test, npos + 1 would wrap to 0 and rest
    // would stay as it was, so the loop would not end.
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    // Lets doubled and trailing commas pass, as in "date,,time,".
    if (name.empty()) continue;
    std::size_t k = 0;
    while (k < kFieldNames.size() && kFieldNames[k] != name) ++k;
    if (k == kFieldNames.size())
      throw CLI::ValidationError("--fields", "unknown field " + std::string(name));
    checks[k] = true;
  }
  // In FieldId order, whatever the order of the list.
  return SelectFields(checks);
}

// Splits at the first "=", so the text may hold more of them: "called=1=2" looks for "1=2" in
// called. "ic=" is accepted and gives an empty text.
RecordFilter ParseFilter(const std::string& filter) {
  const std::size_t equals = filter.find('=');
  const std::optional<FieldId> field =
      FilterFieldByName(std::string_view(filter).substr(0, equals));
  // Both tests are needed. For "ic" alone substr takes the whole word and finds a field, and
  // equals + 1 would then wrap to 0 and make "ic" the text as well.
  if (equals == std::string::npos || !field) {
    throw CLI::ValidationError("--filter",
                               "expected FIELD=TEXT with FIELD one of calling, called, ic, og");
  }
  return {*field, filter.substr(equals + 1)};
}

// `-` names standard output, which takes the bytes of one output alone. An
// output not asked for has no path.
void RequireOneStandardOutput(
    std::initializer_list<std::pair<std::string_view, std::string_view>> outputs) {
  // Names the option that took standard output first. With --output - and --totals - the error is
  // raised for --totals and names --output, as the list is walked in the caller's order.
  std::string_view first;
  for (const auto& [option, path] : outputs) {
    if (path != "-") continue;
    if (!first.empty()) {
      throw CLI::ValidationError(std::string(option), "- would be standard output, which " +
                                                          std::string(first) + " writes already");
    }
    first = option;
  }
}

// Standard input gets an empty directory, "-" as its name and the flag set. Any other path is
// split into directory and name. A file that is really called "-" has to be given with a
// directory, as in "./-".
RunInput InputFromPath(const std::string& path) {
  if (path == "-") return {"", "-", true};
  platform::PathParts parts = platform::SplitPath(path);
  return {std::move(parts.directory), std::move(parts.name)};
}

// The arguments as CLI11 takes them, last first. "--name=" with nothing
// after the "=" gives the empty value; CLI11 would take the next word.
std::vector<std::string> Arguments(const CLI::App& app, int argc, const char* const* argv) {
  std::vector<std::string> args;
  // Words after "--" are positional, so one that looks like "--name=" is then an input's name and
  // must go through unchanged. The "--" itself is passed on too, since CLI11 needs to see it.
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") options_end = true;
    // More than three characters means at least one between the dashes and the "=", which leaves
    // out "--=".
    if (!options_end && arg.size() > 3 && arg.starts_with("--") && arg.ends_with('=')) {
      const CLI::Option* option =
          app.get_option_no_throw(std::string(arg.substr(0, arg.size() - 1)));
      // Flags take no value, so a word such as "--quiet=" is left for CLI11 to judge, and so is a
      // name that the app does not know.
      if (option != nullptr && option->get_items_expected_max() > 0) {
        // "--totals=" becomes the two words "--totals" and "", so the empty value reaches the
        // option and the next word on the command line is not swallowed.
        args.emplace_back(arg.substr(0, arg.size() - 1));
        args.emplace_back();
        continue;
      }
    }
    args.emplace_back(arg);
  }
  // Reversed only once the list is complete, so that a name and the empty value pushed after it
  // are still taken in that order from the back.
  std::reverse(args.begin(), args.end());
  return args;
}

}  // namespace

// Works in three steps: options are declared and bound by reference to locals and to members of
// `options`, the parse and the checks across options run in one try block, and the values are then
// turned into RunSettings and ReportTargets. Checks that can refuse the command line belong inside
// the try, since its handlers turn their exceptions into a message and a status. The caller must
// look at `options` first: it is empty for help, version and usage errors, and exit_status is then
// the process's status.
BatchCommand ParseBatchCommand(int argc, const char* const* argv) {
  CLI::App app(
      "Converts the detailed billing files of a telephone exchange into text lines, "
      "one line per call record.",
      "varnel-batch");
  app.formatter(std::make_shared<HelpFormatter>(
      std::vector<std::string>(kGroupNames.begin(), kGroupNames.end())));
  app.footer(
      "Exit status:\n0 when every record was written; 1 when an input could not be read or an "
      "output could not be written; 2 for a usage error, when there is nothing to read or "
      "print, or when an output is one of the inputs (under any name, link or hard link) or "
      "another output; 128 + the signal when SIGINT, SIGTERM or SIGHUP stopped the run, and 141 "
      "when the reader of -o - went away.");
  // Not configurable, like --version below, so that a configuration file cannot turn a run into a
  // help screen.
  InGroup(app.set_help_flag("-h,--help", "show this help and exit")->configurable(false),
          OptionGroup::kOther);
  InGroup(app.set_version_flag("--version", std::string("varnel-batch ") + kVersionText,
                               "show the version and exit")
              ->configurable(false),
          OptionGroup::kOther);
  // Kept for the handlers at the end, which need the file's name for their messages.
  CLI::Option* config_option =
      InGroup(AddConfigOption(app, "--config",
                              "take the options that the command line does not give from FILE, "
                              "one KEY = VALUE a line, KEY an option's long name without its "
                              "dashes (database = calls.db)")
                  ->type_name("FILE"),
              OptionGroup::kOther);

  // The values given here and below are the defaults: CLI11 writes to a bound variable only when
  // its option is given.
  std::string fields = "date,time,calling,called,duration,units,og,ic";
  bool fixed_width = false;
  std::string delimiter = "Comma";
  // Holds a path even without -o, so whether a text file was asked for is read from
  // output_option->empty() and not from this string.
  std::string output = platform::DefaultSingleOutputPath();
  std::string per_section;
  std::string area_code;
  std::string filter;
  bool quiet = false;
  bool verbose = false;
  std::vector<std::string> inputs;

  // Options are kept in a variable where another one excludes or needs them, or where it matters
  // after the parse whether they were given.
  auto* inputs_option =
      InGroup(app.add_option("INPUT", inputs,
                             "billing files, read in the order given; - reads standard input")
                  ->type_name(""),
              OptionGroup::kInput);
  auto* output_option =
      InGroup(app.add_option("-o,--output", output,
                             "the one output file (default: tgcbr.txt in the home directory, "
                             "c:\\tgcbr.txt on Windows); - writes the lines to standard output")
                  ->type_name("PATH"),
              OptionGroup::kOutput);
  auto* per_section_option =
      InGroup(app.add_option("-s,--per-section", per_section,
                             "one file per day section instead, named tgcbr, the section's day "
                             "and month, and .txt, in DIR")
                  ->type_name("DIR")
                  ->excludes(output_option),
              OptionGroup::kOutput);
  InGroup(app.add_option("-f,--fields", fields,
                         "the fields to write, comma-separated, any of date, time, calling, "
                         "called, duration, units, og, ic; they are written in this order "
                         "(default: all eight)")
              ->type_name("LIST"),
          OptionGroup::kFields);
  InGroup(app.add_flag("-w,--fixed-width", fixed_width, "fixed-width columns, not delimited"),
          OptionGroup::kFields);
  InGroup(app.add_option("-d,--delimiter", delimiter,
                         "the text between fields: Comma, Tab, Space, or any other text as it "
                         "stands (default: Comma)")
              ->type_name("TEXT"),
          OptionGroup::kFields);
  auto* area_option = InGroup(app.add_option("-a,--area-code", area_code,
                                             "put CODE before calling numbers of 5 to 7 "
                                             "characters that do not start with 0")
                                  ->type_name("CODE"),
                              OptionGroup::kFields);
  auto* filter_option = InGroup(app.add_option("-F,--filter", filter,
                                               "keep only the records whose FIELD (calling, "
                                               "called, ic or og) equals TEXT")
                                    ->type_name("FIELD=TEXT"),
                                OptionGroup::kFilter);
  InGroup(app.add_flag("-q,--quiet", quiet, "no progress line"), OptionGroup::kOther);
  InGroup(app.add_flag("-v,--verbose", verbose,
                       "tell on standard error of input bytes that are not read as records"),
          OptionGroup::kOther);

  BatchOptions options;
  // Bound straight to a member of `options`, as are several below, so `options` must stay where it
  // is until the parse is over. It is moved from only in the final return.
  auto* database_option =
      InGroup(app.add_option("-D,--database", options.database,
                             "load the records into the SQLite file at TARGET, into "
                             "PostgreSQL at a postgresql:// URI (postgresql:// alone takes the "
                             "PG* environment), or into ClickHouse at "
                             "clickhouse://[user[:password]@]host[:port]/database; no text file "
                             "is written unless -o or -s asks for one")
                  ->type_name("TARGET"),
              OptionGroup::kDatabase);
  auto* from_database_option = InGroup(
      app.add_option("--from-database", options.from_database,
                     "read the records back from the database at TARGET, as --database "
                     "names one, in place of input files, the files in the order they "
                     "were first loaded; the records of several exchanges give "
                     "--totals, --trunks and --flags rows per exchange, exchange their "
                     "first column, and a report of the exchanges side by side; with --database, "
                     "copy them into that other database, each call once")
          ->type_name("TARGET")
          ->excludes(inputs_option)
          ->excludes(area_option),
      OptionGroup::kDatabase);
  std::vector<std::string> exchanges;
  // An option bound to a vector would otherwise go on taking words. With extra arguments off,
  // "--exchange A day.dat" leaves day.dat as an input, and TakeAll gathers the names when the
  // option is repeated.
  auto* exchange_option =
      InGroup(app.add_option("--exchange", exchanges,
                             "with --database, the exchange the inputs come from, kept with each "
                             "call and part of its key (default: none); with --from-database, "
                             "read or copy only the records of this exchange, once for each "
                             "exchange (default: all)")
                  ->type_name("NAME")
                  ->allow_extra_args(false)
                  ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll),
              OptionGroup::kDatabase);
  std::string since;
  std::string until;
  auto* since_option = InGroup(app.add_option("--since", since,
                                              "with --from-database, only the calls of this "
                                              "date or later (YYYY-MM-DD)")
                                   ->type_name("DATE")
                                   ->needs(from_database_option),
                               OptionGroup::kDatabase);
  auto* until_option = InGroup(app.add_option("--until", until,
                                              "with --from-database, only the calls of this "
                                              "date or earlier (YYYY-MM-DD)")
                                   ->type_name("DATE")
                                   ->needs(from_database_option),
                               OptionGroup::kDatabase);
  // Needs --database and excludes -o and -s, so a watch ends up with text_output false below.
  auto* watch_option = InGroup(app.add_option("--watch", options.watch_dir,
                                              "keep loading the new and changed files of DIR "
                                              "and of its subfolders, a subfolder's name "
                                              "their exchange, until stopped")
                                   ->type_name("DIR")
                                   ->needs(database_option)
                                   ->excludes(from_database_option)
                                   ->excludes(inputs_option)
                                   ->excludes(output_option)
                                   ->excludes(per_section_option),
                               OptionGroup::kDatabase);
  InGroup(app.add_option("--interval", options.interval_s,
                         "seconds between two looks at the watched DIR (default: 10)")
              ->type_name("S")
              ->needs(watch_option),
          OptionGroup::kDatabase);
  InGroup(app.add_option("--collector-name", options.collector_name,
                         "the watch's row in table collectors (default: HOST:DIR, DIR made "
                         "absolute)")
              ->type_name("NAME")
              ->needs(watch_option),
          OptionGroup::kDatabase);
  InGroup(app.add_option("--heartbeat", options.heartbeat_s,
                         "seconds after which an idle watch saves its row again, to show that "
                         "it runs (default: 60)")
              ->type_name("S")
              ->needs(watch_option),
          OptionGroup::kDatabase);
  InGroup(app.add_option("--connect-timeout", options.connect_timeout_s,
                         "seconds to wait for the database server to answer (default: 30)")
              ->type_name("S")
              ->needs(database_option),
          OptionGroup::kDatabase);
  InGroup(app.add_option("--lock-timeout", options.lock_timeout_s,
                         "seconds to wait for a lock that another process holds on the "
                         "database (default: 600)")
              ->type_name("S")
              ->needs(database_option),
          OptionGroup::kDatabase);
  // An alias into options.report, so what the parse writes through it is already in the result.
  ReportTargets& report = options.report;
  // The totals and the report count a whole run, which a watch never ends.
  const auto report_file = [&](std::string name, std::string& path, const std::string& what,
                               std::string type) {
    return InGroup(app.add_option(std::move(name), path, what + "; - writes it to standard output")
                       ->type_name(std::move(type))
                       ->excludes(watch_option),
                   OptionGroup::kReport);
  };
  auto* totals_option =
      report_file("--totals", report.totals_path,
                  "calls, duration and units per calling number, as CSV", "FILE.csv");
  auto* report_option = report_file("--report", report.report_path,
                                    "a traffic report with charts, as one HTML page", "FILE.html");
  // Adds its options to the app on construction, so it has to exist before the parse. Targets
  // reads them afterwards.
  const TrunkOptions trunk_options(
      app, std::string(kGroupNames[static_cast<std::size_t>(OptionGroup::kReport)]), watch_option);

  FlagArguments flags;
  flags.AddTo(app, std::string(kGroupNames[static_cast<std::size_t>(OptionGroup::kFlags)]));

  RunSettings& settings = options.settings;
  try {
    // Throws on a bad command line and also for --help and --version, so the checks below see only
    // values that CLI11 accepted.
    app.parse(Arguments(app, argc, argv));
    options.flags = flags.Read();
    // An option that was not given may leave an empty string too, so the option is passed along
    // with its value. An empty value can arrive here through "--output=", which Arguments keeps as
    // such.
    RequireNonEmpty(output_option, output);
    RequireNonEmpty(per_section_option, per_section);
    RequireNonEmpty(database_option, options.database);
    RequireNonEmpty(from_database_option, options.from_database);
    if (options.from_database == "-") {
      throw CLI::ValidationError("--from-database",
                                 "- would be standard input, which holds no database");
    }
    // Checked by hand because needs() asks for every option it names, while either of these two is
    // enough.
    if (!exchange_option->empty() && options.database.empty() && options.from_database.empty()) {
      throw CLI::RequiresError("--exchange", "--database or --from-database");
    }
    // A copy's exchanges are those it reads: its calls keep their own.
    if (options.from_database.empty()) {
      // A load stores its calls under one exchange, kept in `exchange`. Reading from a database
      // may name several, which go to `exchanges` in the else branch, so a copy from one database
      // to another fills only the list.
      if (!options.database.empty() && exchanges.size() > 1) {
        throw CLI::ValidationError("--exchange", "a load takes the files of one exchange");
      }
      if (!options.database.empty() && !exchanges.empty()) options.exchange = exchanges.front();
    } else {
      options.exchanges = exchanges;
    }
    if (!since_option->empty()) options.since = ParseCallDate("--since", since);
    if (!until_option->empty()) options.until = ParseCallDate("--until", until);
    // Compared only when both bounds were given. Equal dates pass and select that single day.
    if (!options.since.empty() && !options.until.empty() && options.until < options.since) {
      throw CLI::ValidationError("--until", "DATE comes before that of --since");
    }
    RequireNonEmpty(watch_option, options.watch_dir);
    RequireNonEmpty(totals_option, report.totals_path);
    RequireNonEmpty(report_option, report.report_path);
    if (options.database == "-") {
      throw CLI::ValidationError("--database",
                                 "- would be standard output, which holds no database");
    }
    // Must come before the check of standard output, which reads options.trunks, just as
    // options.flags was filled right after the parse.
    options.trunks = trunk_options.Targets(report);
    // The pairs hold views, some of them into temporary strings made by the conditionals. These
    // live until the end of this statement, so the list must not be stored in a variable first. A
    // new output that accepts "-" has to be added here and to writes_standard_output below.
    RequireOneStandardOutput({{"--output", output_option->empty() ? "" : output},
                              {"--totals", report.totals_path},
                              {"--report", report.report_path},
                              {"--flags", options.flags ? options.flags->csv_path : ""},
                              {"--trunks", options.trunks ? options.trunks->csv_path : ""}});
    settings.fields = ParseFields(fields);
    if (!filter_option->empty()) settings.filter = ParseFilter(filter);
    // The defaults go through this check as well, so it does not matter which of the four were
    // given.
    for (const auto& [name, seconds] : {std::pair{"--interval", options.interval_s},
                                        std::pair{"--heartbeat", options.heartbeat_s},
                                        std::pair{"--connect-timeout", options.connect_timeout_s},
                                        std::pair{"--lock-timeout", options.lock_timeout_s}}) {
      // Written as a negation so that a floating-point NaN, for which no comparison holds, is
      // refused along with 0 and negative values.
      if (!(seconds > 0)) {
        throw CLI::ValidationError(name, "S must be a number of seconds above 0");
      }
    }
  } catch (const CLI::CallForHelp&) {
    // CLI11 reports help and version as exceptions derived from ParseError. Their handlers must
    // stand before that one, or help would end as a usage error with status 2. The same order lets
    // FileError and ConfigError have messages of their own.
    std::cout << app.help();
    return {std::nullopt, 0};
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << "\n";
    return {std::nullopt, 0};
  } catch (const CLI::FileError&) {
    std::cerr << "varnel-batch: cannot read the configuration file "
              << ConfigReadFailure(config_option->as<std::string>()) << "\n";
    return {std::nullopt, kUsageStatus};
  } catch (const CLI::ConfigError& e) {
    // Puts the file's name in front, so that the user looks for the mistake there and not on the
    // command line.
    std::cerr << "varnel-batch: " << config_option->as<std::string>() << ": " << e.what() << "\n";
    return {std::nullopt, kUsageStatus};
  } catch (const CLI::ParseError& e) {
    // Takes the rest: CLI11's own complaints and the ValidationError and RequiresError thrown by
    // the checks above and by ParseFields, ParseFilter and RequireOneStandardOutput.
    std::cerr << "varnel-batch: " << e.what() << "\nRun with --help for more information.\n";
    return {std::nullopt, kUsageStatus};
  }

  // Order and repeats are kept as given. An empty list is no usage error here.
  for (const std::string& input : inputs) settings.inputs.push_back(InputFromPath(input));
  settings.delimited = !fixed_width;
  settings.delimiter = ChooseDelimiter(delimiter);
  settings.per_section_output = !per_section_option->empty();
  settings.output_dir = per_section;
  // output_path below still holds "-" in this case, so this flag is what tells standard output
  // from a file.
  settings.output_to_stdout = !settings.per_section_output && output == "-";
  settings.output_path = output;
  // main sends the summary to standard error when this is set. An output left out here would have
  // the summary mixed into its bytes.
  options.writes_standard_output = settings.output_to_stdout || report.totals_path == "-" ||
                                   report.report_path == "-" ||
                                   (options.flags && options.flags->csv_path == "-") ||
                                   (options.trunks && options.trunks->csv_path == "-");
  if (!area_option->empty()) settings.area_code = area_code;
  options.quiet = quiet;
  options.verbose = verbose;
  // A database, totals or a report take the records in place of the text
  // file, unless one is asked for as well.
  const bool reporting = !report.totals_path.empty() || !report.report_path.empty() ||
                         options.flags.has_value() || options.trunks.has_value();
  // With no database and no report the text goes to the default path. "--totals a.csv" alone
  // writes no text, and "--totals a.csv -o out.txt" writes both.
  settings.text_output = (options.database.empty() && !reporting) || !output_option->empty() ||
                         !per_section_option->empty();
  // Collects the paths of the outputs besides the text file for the run's settings. A "-" is added
  // like any other path.
  for (const std::string* path : {&report.totals_path, &report.report_path}) {
    if (!path->empty()) settings.other_outputs.push_back(*path);
  }
  // Trunk options can be present without a CSV path, so the path is tested as well.
  if (options.trunks && !options.trunks->csv_path.empty()) {
    settings.other_outputs.push_back(options.trunks->csv_path);
  }
  if (options.flags) settings.other_outputs.push_back(options.flags->csv_path);
  // The report's consumer is built from ReportTargets without the run's settings, so it needs its
  // own copy of the filter and the area code. They are copied only now, when both are settled.
  report.filter = settings.filter;
  report.area_code = settings.area_code;
  // `report` and `settings` refer into `options`, so everything written through them has to come
  // before this move.
  return {std::move(options), 0};
}

}  // namespace varnel
