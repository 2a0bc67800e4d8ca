// The version-1 rows of the migration tests, and the checks of what they
// become.
#include "store/version1_fixture.h"

#include <gtest/gtest.h>

#include <vector>

#include "store/call_key.h"

namespace varnel::testing {
namespace {

struct Fields {
  std::string_view date, time, calling, called;
  int duration, units;
  std::string_view og, ic;  // "NULL" for none
};

constexpr Fields kFirst = {"2026/01/15", "09:00:00", "23456", "9841234560", 60, 2, "101", "17"};
constexpr Fields kSecond = {"2026/01/15", "10:00:00", "777", "9841234560", 0, 0, "101", "17"};
constexpr Fields kThird = {"2026/01/15", "11:00:00", "23456", "55555", 30, 1, "NULL", "17"};
constexpr Fields kFourth = {"2026/01/15", "12:00:00", "88888", "9841234560", 5, 1, "101", "17"};
constexpr Fields kFifth = {"2026/01/15", "13:00:00", "99999", "9841234560", 5, 1, "101", "17"};
// Behind the area code 4565: the first call again, a number that may or may
// not have begun with the code, and one too long for it.
constexpr Fields kCodedFirst = {"2026/01/15", "09:00:00", "456523456", "9841234560",
                                60,           2,          "101",       "17"};
constexpr Fields kMaybeCoded = {"2026/01/15", "14:00:00", "45651234567", "9841234560", 9, 1,
                                "NULL",       "NULL"};
constexpr Fields kLong = {"2026/01/15", "15:00:00", "12345678", "9841234560", 9, 1, "7", "NULL"};
constexpr Fields kDateFromName = {"2026/08/03", "08:00:00", "23456", "112", 1, 1, "101", "17"};

struct Call {
  int import_id;
  std::string_view file;
  int offset;
  const Fields& fields;
};

std::string Text(std::string_view text) {
  if (text == "NULL") return std::string(text);
  std::string quoted = "'";
  quoted += text;
  quoted += '\'';
  return quoted;
}

std::string Start(const Fields& f) {
  std::string date(f.date);
  for (char& c : date) c = c == '/' ? '-' : c;
  return "'" + date + " " + std::string(f.time) + "'";
}

}  // namespace

std::string Version1Rows() {
  std::string sql =
      "INSERT INTO imports (import_id, file_name, file_size, content_sha256, options, records) "
      "VALUES (1, 'A.DAT', 234, 'a234', '', 3), (2, 'A.DAT', 330, 'a330', '', 2), "
      "(3, 'A.DAT', 186, 'b186', '', 2), (4, 'B.DAT', 378, 'b378', '', 6), "
      "(5, 'C.DAT', 234, 'c234', '--area-code 4565', 3), (6, 'TGCBR0308.DAT', 96, 'd96', '', 2);\n";
  const std::vector<Call> calls = {
      {1, "A.DAT", 90, kFirst},
      {1, "A.DAT", 138, kSecond},
      {1, "A.DAT", 186, kThird},
      // Grown: the second call comes again, a call of its own.
      {2, "A.DAT", 234, kFourth},
      {2, "A.DAT", 282, kSecond},
      // Shrunk and loaded again from its start.
      {3, "A.DAT", 90, kFirst},
      {3, "A.DAT", 138, kSecond},
      // Renamed and grown, loaded whole.
      {4, "B.DAT", 90, kFirst},
      {4, "B.DAT", 138, kSecond},
      {4, "B.DAT", 186, kThird},
      {4, "B.DAT", 234, kFourth},
      {4, "B.DAT", 282, kSecond},
      {4, "B.DAT", 330, kFifth},
      {5, "C.DAT", 90, kCodedFirst},
      {5, "C.DAT", 138, kMaybeCoded},
      {5, "C.DAT", 186, kLong},
      {6, "TGCBR0308.DAT", 0, kDateFromName},
      {6, "TGCBR0308.DAT", 48, kDateFromName},
  };
  for (const Call& call : calls) {
    const Fields& f = call.fields;
    sql += "INSERT INTO calls VALUES (" + std::to_string(call.import_id) + ", '" +
           std::string(call.file) + "', " + std::to_string(call.offset) + ", '1501', '" +
           std::string(f.date) + "', '" + std::string(f.time) + "', " + Start(f) + ", '" +
           std::string(f.calling) + "', '" + std::string(f.called) + "', " +
           std::to_string(f.duration) + ", " + std::to_string(f.units) + ", " + Text(f.og) + ", " +
           Text(f.ic) + ");\n";
  }
  return sql;
}

void ExpectMigratedRows(TestDatabase& db) {
  EXPECT_EQ(db.Query("SELECT import_id, file_name, file_name_escaped, exchange, name_tag, records "
                     "FROM imports ORDER BY import_id"),
            "1|A.DAT|A.DAT|||3\n2|A.DAT|A.DAT|||2\n3|A.DAT|A.DAT|||0\n4|B.DAT|B.DAT|||1\n"
            "5|C.DAT|C.DAT|||2\n6|TGCBR0308.DAT|TGCBR0308.DAT||0308|2");
  EXPECT_EQ(db.Query("SELECT import_id, record_offset, calling_number FROM calls "
                     "ORDER BY import_id, record_offset"),
            "1|90|23456\n1|138|777\n1|186|23456\n2|234|88888\n2|282|777\n4|330|99999\n"
            "5|138|45651234567\n5|186|12345678\n6|0|23456\n6|48|23456");
  EXPECT_EQ(db.Query("SELECT count(DISTINCT call_key), min(length(call_key)), "
                     "max(length(call_key)), count(*) FROM calls WHERE exchange = ''"),
            "10|32|32|10");

  // The keys a load of the records makes today.
  CallKeyMaker keys;
  const auto key = [&keys](const Fields& f, std::string_view calling, std::uint64_t rank) {
    const CallIdentity call{.exchange = "",
                            .call_date = f.date,
                            .call_time = f.time,
                            .calling_number = calling,
                            .called_number = f.called,
                            .duration_s = static_cast<std::uint64_t>(f.duration),
                            .units = static_cast<std::uint64_t>(f.units),
                            .og_group = f.og == "NULL" ? "" : f.og,
                            .ic_group = f.ic == "NULL" ? "" : f.ic};
    return std::string(KeyText(RankedKey(keys.Digest(call).first_key, rank)));
  };
  const auto stored = [&db](int import_id, int offset) {
    return db.Query("SELECT call_key FROM calls WHERE import_id = " + std::to_string(import_id) +
                    " AND record_offset = " + std::to_string(offset));
  };
  EXPECT_EQ(stored(1, 90), key(kFirst, "23456", 1));
  EXPECT_EQ(stored(1, 138), key(kSecond, "777", 1));
  EXPECT_EQ(stored(2, 282), key(kSecond, "777", 2));
  EXPECT_EQ(stored(4, 330), key(kFifth, "99999", 1));
  EXPECT_EQ(stored(5, 138), key(kMaybeCoded, "1234567", 1));
  EXPECT_EQ(stored(5, 186), key(kLong, "12345678", 1));
  EXPECT_EQ(stored(6, 0), key(kDateFromName, "23456", 1));
  EXPECT_EQ(stored(6, 48), key(kDateFromName, "23456", 2));
}

}  // namespace varnel::testing
