// HelpFormatter's layout: the usage line, the options in their groups with
// their texts wrapped beside them, and the footer under a heading of its own.
#include "batch/help_format.h"

#include <utility>

namespace varnel {
namespace {

constexpr std::size_t kScreenWidth = 80;
constexpr std::size_t kNameWidth = 28;  // the option names' column, indent included
constexpr std::string_view kIndent = "  ";

void AppendWrapped(std::string& out, std::string_view text, std::string_view indent) {
  for (const std::string& line : WrapText(text, kScreenWidth - indent.size())) {
    out.append(indent).append(line).append("\n");
  }
}

}  // namespace

// Runs of spaces collapse into one, since they yield empty words that are skipped. An empty text
// gives no lines.
std::vector<std::string> WrapText(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (word.empty()) continue;
    // The 1 is the space between words: "hello" and "world" need 11 characters, so they share a
    // line at width 11 but not at 10. The test for an empty line keeps a blank one from being
    // pushed ahead of an overlong word.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(std::move(line));
      // A moved-from string has unspecified contents, so it is emptied before reuse.
      line.clear();
    }
    if (!line.empty()) line.push_back(' ');
    line.append(word);
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

HelpFormatter::HelpFormatter(std::vector<std::string> group_order)
    : group_order_(std::move(group_order)) {
  // Sets the base class's column_width_, from which make_option takes its padding and wrapping.
  column_width(kNameWidth);
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode) const {
  std::string out = make_usage(app, std::move(name)) + "\n";
  AppendWrapped(out, app->get_description(), "");
  for (const std::string& group : group_order_) {
    const std::vector<const CLI::Option*> options = app->get_options(
        [&group](const CLI::Option* option) { return option->get_group() == group; });
    if (options.empty()) continue;
    out.append("\n").append(group).append(":\n");
    for (const CLI::Option* option : options) out += make_option(option, !option->nonpositional());
  }
  // A footer's first line is a heading, and its text follows as a group's
  // options do: help2man then makes it a part of the man page of its own.
  const std::string footer = app->get_footer();
  if (const std::size_t heading_end = footer.find('\n'); heading_end != std::string_view::npos) {
    out.append("\n").append(footer.substr(0, heading_end + 1));
    AppendWrapped(out, footer.substr(heading_end + 1), kIndent);
  } else if (!footer.empty()) {
    out.append("\n");
    AppendWrapped(out, footer, "");
  }
  return out;
}

std::string HelpFormatter::make_usage(const CLI::App* app, std::string name) const {
  std::string usage = "Usage: " + name + " [OPTION]...";
  for (const CLI::Option* option :
       app->get_options([](const CLI::Option* option) { return !option->nonpositional(); })) {
    usage += " [" + make_option_name(option, true) + "]";
  }
  return usage + "\n";
}

// For "-f, --fields=LIST" the indent and the name make 19 characters, so 9 spaces lead to the text
// at column 28, which leaves 52 for each line of it. An option without a description is just its
// name.
std::string HelpFormatter::make_option(const CLI::Option* option, bool is_positional) const {
  std::string out(kIndent);
  out += make_option_name(option, is_positional);
  if (!is_positional) out += make_option_opts(option);
  const std::vector<std::string> lines =
      WrapText(make_option_desc(option), kScreenWidth - column_width_);
  // At least two spaces part name and text: a name part of 26 characters, indent included, still
  // shares its line, one of 27 does not.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A long name takes the whole first line; its text starts below.
    if (out.size() + 2 > column_width_ || i > 0) {
      out.append("\n").append(column_width_, ' ');
    } else {
      out.append(column_width_ - out.size(), ' ');
    }
    out += lines[i];
  }
  return out + "\n";
}

std::string HelpFormatter::make_option_name(const CLI::Option* option, bool is_positional) const {
  if (is_positional) return option->get_name() + "...";
  std::string names;
  for (const std::string& name : option->get_snames())
    names += (names.empty() ? "-" : ", -") + name;
  // Long options line up under one another whether or not they have a short
  // form.
  if (names.empty()) names = "    ";
  for (const std::string& name : option->get_lnames()) {
    names += (names.back() == ' ' ? "--" : ", --") + name;
  }
  return names;
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  // An option that takes no value is a flag and shows no value type. Others read "=LIST" after a
  // long name, " LIST" after a short one alone.
  if (option->get_items_expected_max() == 0) return "";
  return (option->get_lnames().empty() ? " " : "=") + option->get_type_name();
}

}  // namespace varnel
