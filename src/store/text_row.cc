// A row of tab-separated text taken apart, escapes undone, without a copy of
// the fields that have none.
#include "store/text_row.h"

#include <cctype>

namespace varnel {
namespace {

// The character a backslash escape of COPY's text format stands for, the
// escape's length in `*used`.
char Unescape(std::string_view escape, std::size_t* used) {
  *used = 2;
  // Reads the character after the backslash unchecked: the caller passes only escapes that have
  // one.
  switch (escape[1]) {
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    case 'v':
      return '\v';
    default:
      break;
  }
  // Takes one to three octal digits: "\101" gives 1 * 64 + 0 * 8 + 1 = 65, 'A', with 4 characters
  // used.
  if (escape[1] >= '0' && escape[1] <= '7') {
    int value = 0;
    std::size_t at = 1;
    for (; at < escape.size() && at < 4 && escape[at] >= '0' && escape[at] <= '7'; ++at) {
      value = value * 8 + (escape[at] - '0');
    }
    *used = at;
    return static_cast<char>(value);
  }
  // One or two hex digits follow the x: "\x4A" gives 4 * 16 + 10 = 74, 'J'. An x without a hex
  // digit after it falls through and stands for itself.
  if (escape[1] == 'x' && escape.size() > 2 &&
      std::isxdigit(static_cast<unsigned char>(escape[2]))) {
    int value = 0;
    std::size_t at = 2;
    for (; at < escape.size() && at < 4 && std::isxdigit(static_cast<unsigned char>(escape[at]));
         ++at) {
      const char c = escape[at];
      // Setting bit 0x20 turns 'A' to 'F' into lower case, so one subtraction serves both cases.
      value = value * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    *used = at;
    return static_cast<char>(value);
  }
  return escape[1];
}

}  // namespace

// The size of `fields` on entry is the number of columns expected, and `nulls` must have room for
// as many. The fields point into `row` or into `scratch`, so they hold only while both stay
// unchanged.
bool SplitTextRow(std::string_view row, std::vector<std::string_view>* fields,
                  std::vector<bool>* nulls, std::vector<std::string>* scratch) {
  if (row.ends_with('\n')) row.remove_suffix(1);
  // A field may point into scratch: it must not grow while the row is split.
  if (scratch->size() < fields->size()) scratch->resize(fields->size());
  std::size_t used = 0;
  for (std::size_t i = 0; i < fields->size(); ++i) {
    const std::size_t tab = row.find('\t');
    // A tab must be missing at the last field and nowhere else, so a row with too few or too many
    // columns is refused. Fields already split by then stay overwritten.
    if ((tab == std::string_view::npos) != (i + 1 == fields->size())) return false;
    std::string_view field = row.substr(0, tab);
    row = tab == std::string_view::npos ? std::string_view() : row.substr(tab + 1);
    (*nulls)[i] = field == "\\N";
    // The mark is compared before escapes are undone, so a text \N, written with its backslash
    // doubled, is not mistaken for a null.
    if ((*nulls)[i]) field = {};
    if (!(*nulls)[i] && field.find('\\') != std::string_view::npos) {
      std::string& plain = (*scratch)[used++];
      plain.clear();
      for (std::size_t at = 0; at < field.size();) {
        // A backslash that ends the field has nothing to escape and is kept as it stands.
        if (field[at] != '\\' || at + 1 == field.size()) {
          plain += field[at++];
          continue;
        }
        std::size_t length = 0;
        plain += Unescape(field.substr(at), &length);
        at += length;
      }
      field = plain;
    }
    (*fields)[i] = field;
  }
  return true;
}

bool StoredCallOfRow(std::string_view row, TextRowRoom& room, StoredCall* call) {
  // These sizes make SplitTextRow insist on exactly 12 columns; the room is reused from row to
  // row.
  room.fields.resize(12);
  room.nulls.resize(12);
  if (!SplitTextRow(row, &room.fields, &room.nulls, &room.scratch)) return false;
  const std::vector<std::string_view>& fields = room.fields;
  SourceRecord& record = call->record;
  call->section_tag = fields[2];
  record.date = fields[3];
  record.time = fields[4];
  record.calling_number = fields[5];
  record.called_number = fields[6];
  record.og_group = fields[9];
  record.ic_group = fields[10];
  record.origin.key = fields[11];
  // A number that cannot be read fails the row after the texts of `call` are set, so on false its
  // content is not to be used.
  return ReadWholeNumber(fields[0], &record.origin.load) &&
         ReadWholeNumber(fields[1], &record.offset) &&
         ReadWholeNumber(fields[7], &record.duration_s) &&
         ReadWholeNumber(fields[8], &record.units);
}

}  // namespace varnel
