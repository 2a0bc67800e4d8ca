#include "batch/batch_options.h"

#include <CLI/CLI.hpp>
#include <array>
#include <iostream>
#include <string_view>
#include <vector>

#include "platform/paths.h"
#include "varnel/version.h"

namespace varnel {
namespace {

constexpr int kUsageStatus = 2;

// Field names in Check1 order: position k stands for FieldId k+1.
constexpr std::array<std::string_view, kOutputFieldCount> kFieldNames = {
    "date", "time", "calling", "called", "duration", "units", "og", "ic"};

// Filter fields in the order of the window's filter box.
constexpr std::array<std::string_view, 4> kFilterFields = {"calling", "called", "ic", "og"};

FieldChecks ParseFields(const std::string& list) {
  FieldChecks checks{};
  std::string_view rest = list;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    if (name.empty()) continue;
    std::size_t k = 0;
    while (k < kFieldNames.size() && kFieldNames[k] != name) ++k;
    if (k == kFieldNames.size())
      throw CLI::ValidationError("--fields", "unknown field " + std::string(name));
    checks[k] = true;
  }
  return checks;
}

void ParseFilter(const std::string& filter, RunSettings& settings) {
  const std::size_t equals = filter.find('=');
  const std::string_view field = std::string_view(filter).substr(0, equals);
  std::size_t position = 0;
  while (position < kFilterFields.size() && kFilterFields[position] != field) ++position;
  if (equals == std::string::npos || position == kFilterFields.size()) {
    throw CLI::ValidationError("--filter",
                               "expected FIELD=TEXT with FIELD one of calling, called, ic, og");
  }
  settings.filter_on = true;
  settings.filter_position = static_cast<int>(position);
  settings.filter_text = filter.substr(equals + 1);
}

RunInput InputFromPath(const std::string& path) {
  platform::PathParts parts = platform::SplitPath(path);
  return {std::move(parts.directory), std::move(parts.name)};
}

}  // namespace

BatchCommand ParseBatchCommand(int argc, const char* const* argv) {
  CLI::App app("Converts detailed billing files of a telephone exchange into text lines.",
               "varnel-batch");
  app.set_version_flag("--version", kVersionText);

  std::string fields = "date,time,calling,called,duration,units,og,ic";
  bool fixed_width = false;
  std::string delimiter = "Comma";
  std::string output = platform::DefaultSingleOutputPath();
  std::string per_section;
  std::string area_code;
  std::string filter;
  bool quiet = false;
  bool verbose = false;
  std::vector<std::string> inputs;

  app.add_option(
         "-f,--fields", fields,
         "comma-separated, any of: date,time,calling,called,duration,units,og,ic "
         "(default: all eight; written in the fixed column order; an empty LIST selects none)")
      ->type_name("LIST");
  app.add_flag("-w,--fixed-width", fixed_width, "fixed-width lines (default: delimited)");
  app.add_option("-d,--delimiter", delimiter,
                 "Comma, Tab and Space are translated, any other text is used as it stands "
                 "(default: Comma)")
      ->type_name("TEXT");
  auto* output_option = app.add_option("-o,--output", output,
                                       "one output file (default: " + output +
                                           "); \"-\" writes the lines to standard output")
                            ->type_name("PATH");
  app.add_option("-s,--per-section", per_section,
                 "one file per day section in DIR (instead of --output)")
      ->type_name("DIR")
      ->excludes(output_option);
  auto* area_option =
      app.add_option("-a,--area-code", area_code,
                     "prefix CODE to calling numbers of 5 to 7 characters not starting with 0")
          ->type_name("CODE");
  auto* filter_option =
      app.add_option("-F,--filter", filter,
                     "keep only records whose FIELD (calling, called, ic, og) equals TEXT")
          ->type_name("FIELD=TEXT");
  app.add_flag("-q,--quiet", quiet, "no progress display");
  app.add_flag("-v,--verbose", verbose,
               "tell on standard error of input bytes that are not read as records");
  app.add_option("INPUT", inputs, "billing files, walked in the order given");

  BatchOptions options;
  RunSettings& settings = options.settings;
  try {
    app.parse(argc, argv);
    settings.field_checks = ParseFields(fields);
    if (!filter_option->empty()) ParseFilter(filter, settings);
  } catch (const CLI::CallForHelp& e) {
    return {std::nullopt, app.exit(e)};
  } catch (const CLI::CallForVersion& e) {
    return {std::nullopt, app.exit(e)};
  } catch (const CLI::ParseError& e) {
    std::cerr << e.what() << "\n\n" << app.help();
    return {std::nullopt, kUsageStatus};
  }

  for (const std::string& input : inputs) settings.inputs.push_back(InputFromPath(input));
  settings.delimited = !fixed_width;
  settings.delimiter_text = delimiter;
  settings.per_section_output = !per_section.empty() || app.count("--per-section") > 0;
  settings.output_dir = per_section;
  settings.output_to_stdout = !settings.per_section_output && output == "-";
  settings.output_path = output;
  settings.area_code_on = !area_option->empty();
  settings.area_code = area_code;
  options.quiet = quiet;
  options.verbose = verbose;
  return {std::move(options), 0};
}

}  // namespace varnel
