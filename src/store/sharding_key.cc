// Reads a sharding key's words: the columns it names, each against the call
// key's, and the functions it calls, each against those whose value is not
// one of their arguments alone.
#include "store/sharding_key.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string>

#include "store/schema.h"

namespace varnel {
namespace {

// Ignores case. The sizes are compared first, as std::equal reads as many characters of b as a
// has; the casts keep std::tolower from being given a negative value.
bool SameWord(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool StartsWithWord(std::string_view word, std::string_view start) {
  return word.size() >= start.size() && SameWord(word.substr(0, start.size()), start);
}

// Functions whose value changes from row to row, from call to call or from
// server to server, whatever their arguments.
bool ChangesByItself(std::string_view function) {
  // Each start stands for a family: dictGet also covers dictGetString, and rowNumberIn covers
  // rowNumberInAllBlocks.
  for (std::string_view start : {"rand", "dictGet", "runningDifference", "rowNumberIn"}) {
    if (StartsWithWord(function, start)) return true;
  }
  // These are matched whole: taken as starts, short names such as file would also catch functions
  // that merely begin with them.
  for (std::string_view name : {"now",
                                "now64",
                                "today",
                                "yesterday",
                                "generateUUIDv4",
                                "blockNumber",
                                "blockSize",
                                "runningAccumulate",
                                "neighbor",
                                "hostName",
                                "fqdn",
                                "uptime",
                                "currentDatabase",
                                "currentUser",
                                "queryID",
                                "initialQueryID",
                                "serverUUID",
                                "shardNum",
                                "shardCount",
                                "joinGet",
                                "getSetting",
                                "file",
                                "timezone"}) {
    if (SameWord(function, name)) return true;
  }
  return false;
}

// Words of the expression that are neither columns nor functions.
bool IsKeyword(std::string_view word) {
  for (std::string_view keyword : {"AND", "OR", "NOT", "NULL", "IS", "IN", "LIKE", "BETWEEN",
                                   "CASE", "WHEN", "THEN", "ELSE", "END", "TRUE", "FALSE"}) {
    if (SameWord(word, keyword)) return true;
  }
  return false;
}

// Compared with case, as ClickHouse tells column names apart by it. A name that the calls' shape
// lacks, load_version for one, is no key column either.
bool IsKeyColumn(std::string_view name) {
  for (const ColumnShape& column : kCallsTable.columns) {
    if (column.name == name) return (column.flags & kKeyPart) != 0;
  }
  return false;
}

bool IsWordStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
// The dot counts as part of a word but cannot start one, so calls.call_key is read as a single
// word.
bool IsWordPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}

// The text from `at`, an opening quote, to its closing one; `at` moves past it.
std::string_view Quoted(std::string_view text, std::size_t& at) {
  const char quote = text[at];
  const std::size_t start = ++at;
  while (at < text.size() && text[at] != quote) at += text[at] == '\\' ? 2 : 1;
  // An escape at the very end, or a missing closing quote, can leave `at` at or past the end,
  // hence the min. The step after it can go past the end too, so callers must compare `at` with
  // the size before they read on.
  const std::string_view inside = text.substr(start, std::min(at, text.size()) - start);
  ++at;
  return inside;
}

}  // namespace

// Splits at the commas outside quotes and inner parentheses: "Distributed(c, d, calls,
// cityHash64(exchange, call_key))" gives four arguments, the last one whole. Text without a
// parenthesis gives none, and what follows the closing one is ignored.
std::vector<std::string> EngineArguments(std::string_view engine_full) {
  std::vector<std::string> arguments;
  const std::size_t open = engine_full.find('(');
  if (open == std::string_view::npos) return arguments;
  int depth = 0;
  std::string argument;
  const auto done = [&] {
    const std::size_t first = argument.find_first_not_of(' ');
    const std::size_t last = argument.find_last_not_of(' ');
    // An argument of nothing but spaces is kept as an empty string, so that the ones after it keep
    // their positions.
    arguments.push_back(first == std::string::npos ? std::string()
                                                   : argument.substr(first, last - first + 1));
    argument.clear();
  };
  for (std::size_t at = open + 1; at < engine_full.size();) {
    const char c = engine_full[at];
    if (c == '\'' || c == '`' || c == '"') {
      const std::size_t start = at;
      // Called only to move `at`. The quoted piece is copied with its quotes, and a comma or
      // parenthesis inside it splits nothing.
      Quoted(engine_full, at);
      argument += engine_full.substr(start, std::min(at, engine_full.size()) - start);
      continue;
    }
    ++at;
    // At depth 0 this parenthesis closes the engine's own list; deeper ones belong to a function
    // call within an argument.
    if (c == ')' && depth == 0) {
      done();
      break;
    }
    if (c == ',' && depth == 0) {
      done();
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') --depth;
    argument += c;
  }
  return arguments;
}

// Walks the expression word by word and stops at the first reason to refuse it.
// cityHash64(call_key) passes: the function is not on the lists and the column is part of the key.
// import_id is refused as a column, and rand() as a function.
Status CheckShardingKey(std::string_view shown, std::string_view table_name,
                        std::string_view expression) {
  std::string why;
  bool columns = false;
  bool after_as = false;  // the word is a type: CAST(x AS UInt64)
  for (std::size_t at = 0; at < expression.size() && why.empty();) {
    const char c = expression[at];
    // Single quotes hold a value, whose words must not be taken for columns. Backquotes and double
    // quotes hold a name, which is checked like any other word.
    if (c == '\'') {
      Quoted(expression, at);
      continue;
    }
    std::string_view word;
    if (c == '`' || c == '"') {
      word = Quoted(expression, at);
    } else if (IsWordStart(c)) {
      const std::size_t start = at;
      while (at < expression.size() && IsWordPart(expression[at])) ++at;
      word = expression.substr(start, at - start);
    } else {
      // Spaces, digits, operators and parentheses name nothing.
      ++at;
      continue;
    }
    // Looks ahead past spaces without moving `at`, so that a function with a space before its
    // parenthesis is not taken for a column.
    std::size_t next = at;
    while (next < expression.size() && std::isspace(static_cast<unsigned char>(expression[next]))) {
      ++next;
    }
    // Read before after_as is set anew, so the flag covers one word: in CAST(units AS Int64), AS
    // sets it, Int64 is skipped and the next word is checked again.
    const bool is_type = after_as;
    after_as = SameWord(word, "AS");
    // Has to come before the test for a parenthesis, as a keyword such as IN can stand before one
    // without being a function.
    if (is_type || after_as || IsKeyword(word)) continue;
    if (next < expression.size() && expression[next] == '(') {
      // The function's arguments are not skipped: the loop goes on to read them as words of their
      // own.
      if (ChangesByItself(word)) why = std::string(word) + "() changes from row to row";
      continue;
    }
    // A column may come as table.column.
    const std::string_view column = word.substr(word.rfind('.') + 1);
    // For a word without a dot, rfind gives npos, and npos + 1 wraps to 0, so the whole word is
    // the column.
    if (!IsKeyColumn(column)) {
      why = "column " + std::string(column) + " is not one of those the call key is made of";
    }
    columns = true;
  }
  // A constant such as 1 gets through the loop with no reason against it, and is refused here.
  if (why.empty() && !columns) why = "it names no column of the call";
  if (why.empty()) return Status::Ok();
  return Status::Refused(
      std::string(shown) + ": table " + std::string(table_name) + " is sharded by " +
      std::string(expression) + ", where " + why +
      ": copies of a call could land on two shards, where no merge makes one row of them. "
      "Shard it by the call key's columns alone, by cityHash64(call_key) say; "
      "the database is left as it is");
}

}  // namespace varnel
