// The batch tool's --help, laid out the GNU way within 80 columns.
#ifndef VARNEL_BATCH_HELP_FORMAT_H_
#define VARNEL_BATCH_HELP_FORMAT_H_

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// `--help` the GNU way, within 80 columns: the usage line first, then the
// options in their groups, in the order given, each as "-f, --fields=LIST"
// with its text wrapped beside it. Debian's CLI11 does not wrap texts.
class HelpFormatter final : public CLI::Formatter {
 public:
  explicit HelpFormatter(std::vector<std::string> group_order);

  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override;
  std::string make_usage(const CLI::App* app, std::string name) const override;
  std::string make_option(const CLI::Option* option, bool is_positional) const override;
  std::string make_option_name(const CLI::Option* option, bool is_positional) const override;
  std::string make_option_opts(const CLI::Option* option) const override;

 private:
  std::vector<std::string> group_order_;
};

// `text` broken at spaces into lines of at most `width` characters; a word
// longer than that stands on a line of its own.
std::vector<std::string> WrapText(std::string_view text, std::size_t width);

}  // namespace varnel

#endif  // VARNEL_BATCH_HELP_FORMAT_H_
