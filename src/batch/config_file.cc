// The configuration file's lines read for CLI11, which gives each setting to
// its option unless the command line gave that option already.
#include "batch/config_file.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>

#include "platform/file.h"

namespace varnel {
namespace {

constexpr std::string_view kSpaces = " \t";

// The result is a view into `text`, so it lives only as long as the caller's buffer. Text of
// nothing but spaces and tabs gives an empty view. A carriage return is not trimmed.
std::string_view Trimmed(std::string_view text) {
  const std::size_t start = text.find_first_not_of(kSpaces);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(kSpaces) - start + 1);
}

bool IsKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// Callers pass a fixed reason or the key, never the value, which may be a password.
Status LineFailure(int line, std::string_view why) {
  return Status::BadInput("line " + std::to_string(line) + ": " + std::string(why));
}

// Turns the file's settings into CLI11's items, once each key is known to
// name an option that a file may set.
class ConfigReader final : public CLI::Config {
 public:
  explicit ConfigReader(const CLI::App& app) : app_(app) {}

  // The tool writes no configuration files.
  std::string to_config(const CLI::App*, bool, bool, std::string) const override { return {}; }

  // The whole text is parsed before an item is made, and CLI11 takes failures as exceptions, so a
  // fault on the last line keeps every setting from being applied.
  std::vector<CLI::ConfigItem> from_config(std::istream& input) const override {
    const std::string text{std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
    std::vector<ConfigSetting> settings;
    if (Status parsed = ParseConfigText(text, &settings); !parsed.ok()) {
      throw CLI::ConfigError(parsed.message());
    }
    std::vector<CLI::ConfigItem> items;
    for (ConfigSetting& setting : settings) {
      // The check reads the key, so it must come before the key is moved into the item.
      if (Status known = Check(setting); !known.ok()) throw CLI::ConfigError(known.message());
      CLI::ConfigItem item;
      item.name = std::move(setting.key);
      // The value goes in as one input, its inner spaces and quotes kept.
      item.inputs = {std::move(setting.value)};
      items.push_back(std::move(item));
    }
    return items;
  }

 private:
  Status Check(const ConfigSetting& setting) const {
    // Dashes pass as key characters, so `--quiet` gets this far; the lookup below would search for
    // `----quiet` and call it unknown.
    if (setting.key.starts_with('-')) {
      return LineFailure(setting.line, "write the key " + setting.key + " without its dashes");
    }
    const CLI::Option* option = app_.get_option_no_throw("--" + setting.key);
    if (option == nullptr) return LineFailure(setting.line, "unknown key " + setting.key);
    if (!option->get_configurable()) {
      return LineFailure(setting.line, setting.key + " cannot be set in a configuration file");
    }
    return Status::Ok();
  }

  const CLI::App& app_;
};

}  // namespace

Status ParseConfigText(std::string_view text, std::vector<ConfigSetting>* settings) {
  // An editor of another system may have started the file with a byte order
  // mark, and ended its lines with CR LF.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Each key with the line that set it first, for the message about a repeat. Case counts: `Key`
  // and `key` are two keys.
  std::map<std::string, int, std::less<>> first_lines;
  int number = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without the test, a last line with no newline would loop forever: npos + 1 wraps to 0, and
    // the same text would be read again.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    // This goes before the trimming, or spaces ahead of the CR would stay in the value.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = Trimmed(line);
    if (line.empty() || line.starts_with('#')) continue;
    // Only the first `=` splits, so `a = b=c` gives key `a` and value `b=c`.
    const std::size_t equals = line.find('=');
    const std::string_view key = Trimmed(line.substr(0, equals));
    // With no `=` the key is the whole line and may look valid, hence the npos test. An empty
    // value is accepted.
    if (equals == std::string_view::npos || key.empty() ||
        !std::all_of(key.begin(), key.end(), IsKeyCharacter)) {
      return LineFailure(number, "expected KEY = VALUE");
    }
    const auto [first, added] = first_lines.try_emplace(std::string(key), number);
    if (!added) {
      return LineFailure(number, std::string(key) + " is set twice, first on line " +
                                     std::to_string(first->second));
    }
    // Settings are appended as they are read, so after a failure the vector still holds those from
    // earlier lines.
    settings->push_back({number, std::string(key), std::string(Trimmed(line.substr(equals + 1)))});
  }
  return Status::Ok();
}

CLI::Option* AddConfigOption(CLI::App& app, const std::string& option_name,
                             const std::string& help) {
  app.config_formatter(std::make_shared<ConfigReader>(app));
  return app.set_config(option_name, "", help);
}

std::string ConfigReadFailure(const std::string& path) {
  platform::File file;
  if (Status opened = file.Open(path, platform::File::Mode::kRead); !opened.ok()) {
    return opened.message();
  }
  // On some systems a directory opens for reading without an error, so it is told apart here.
  if (file.Kind() == platform::FileKind::kDirectory) return path + ": is a directory";
  return path + ": cannot be read";
}

}  // namespace varnel
