// Tests of the store's parts: SHA-256, a call's start, COPY's escapes, a target
// shown without its password, the import plan and the options text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/call_key.h"
#include "store/call_ranks.h"
#include "store/call_row.h"
#include "store/import_plan.h"
#include "store/sha256.h"
#include "store/store_target.h"
#include "store/stored_text.h"
#include "store/version1_rows.h"

namespace varnel {
namespace {

std::string Digest(std::string_view text, bool processor_instructions) {
  Sha256 hash(processor_instructions);
  hash.Update({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  return hash.HexDigest();
}

// With the processor's SHA instructions, where it has them, and without.
class Sha256Test : public ::testing::TestWithParam<bool> {
 protected:
  std::string Digest(std::string_view text) { return varnel::Digest(text, GetParam()); }
};

TEST_P(Sha256Test, KnownDigestsWhateverThePieces) {
  EXPECT_EQ(Digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits the first padding block.
  EXPECT_EQ(Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");

  const std::string million(1'000'000, 'a');
  Sha256 pieces(GetParam());
  std::size_t at = 0;
  // Pieces of sizes that cross the 64-byte blocks at every place.
  for (std::size_t size = 1; at < million.size(); size = size % 131 + 1) {
    const std::size_t take = std::min(size, million.size() - at);
    pieces.Update({reinterpret_cast<const std::uint8_t*>(million.data()) + at, take});
    at += take;
  }
  EXPECT_EQ(pieces.HexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // The digest leaves the state as it was: a prefix's digest, then the rest.
  Sha256 prefix(GetParam());
  prefix.Update({reinterpret_cast<const std::uint8_t*>("ab"), 2});
  EXPECT_EQ(prefix.HexDigest(), Digest("ab"));
  prefix.Update({reinterpret_cast<const std::uint8_t*>("c"), 1});
  EXPECT_EQ(prefix.HexDigest(), Digest("abc"));
}

INSTANTIATE_TEST_SUITE_P(Rounds, Sha256Test, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "processor" : "plain";
                         });

CallIdentity FirstCall() {
  return {.exchange = "",
          .call_date = "2026/01/15",
          .call_time = "09:00:00",
          .calling_number = "23456",
          .called_number = "9841234560",
          .duration_s = 60,
          .units = 2,
          .og_group = "101",
          .ic_group = "17"};
}

// The keys are kept in databases: they must not change with the code.
TEST(CallKeyTest, KeysAreTheDigestsOfTheFieldsAndTheRank) {
  CallKeyMaker keys;
  const CallDigest first = keys.Digest(FirstCall());
  EXPECT_EQ(KeyText(first.first_key), "202601153839a636a739da73d529cbc8");
  EXPECT_EQ(first.fingerprint, 14364764337352844232u);
  EXPECT_EQ(KeyText(RankedKey(first.first_key, 1)), "202601153839a636a739da73d529cbc8");
  EXPECT_EQ(KeyText(RankedKey(first.first_key, 2)), "2026011505548f85881d56ad5db20393");
  CallIdentity north = FirstCall();
  north.exchange = "north";
  north.og_group = "";
  EXPECT_EQ(KeyText(keys.Digest(north).first_key), "20260115de0ae3157ed1b8ee2e7d2c95");
  // A date of another form leaves the digest's own first digits.
  CallIdentity named = FirstCall();
  named.call_date = "2026/AT/D.";
  EXPECT_EQ(KeyText(keys.Digest(named).first_key), "211bc7fe4729b1ccb6e7b48433006765");

  // Fields that would read the same run together stay apart.
  CallIdentity left = FirstCall();
  left.calling_number = "234";
  left.called_number = "569841234560";
  EXPECT_NE(KeyText(keys.Digest(left).first_key), KeyText(first.first_key));
  CallIdentity exchange_ends = FirstCall();
  exchange_ends.exchange = "2026/01/15";
  exchange_ends.call_date = "";
  CallIdentity date_ends = FirstCall();
  date_ends.exchange = "";
  date_ends.call_date = "2026/01/15";
  EXPECT_NE(KeyText(keys.Digest(exchange_ends).first_key),
            KeyText(keys.Digest(date_ends).first_key));
}

TEST(CallRanksTest, CountsEachFingerprintInOrderAndForgetsThemAll) {
  CallRanks ranks;
  // Enough to make the table grow several times, each fingerprint three
  // times over, the later ones among the first ones.
  constexpr std::uint64_t kCalls = 5000;
  const auto fingerprint = [](std::uint64_t n) { return n * 0x9E3779B97F4A7C15u + 1; };
  for (std::uint64_t round = 1; round <= 3; ++round) {
    for (std::uint64_t n = 0; n < kCalls; ++n) {
      ASSERT_EQ(ranks.Next(fingerprint(n)), round) << n;
    }
  }
  // Fingerprints that share their low bits take turns in the slots.
  EXPECT_EQ(ranks.Next(1u << 20), 1u);
  EXPECT_EQ(ranks.Next(2u << 20), 1u);
  EXPECT_EQ(ranks.Next(1u << 20), 2u);
  ranks.Clear();
  EXPECT_EQ(ranks.Next(fingerprint(7)), 1u);
}

TEST(StoredTextTest, ReplacesOrEscapesWhatIsNotUtf8) {
  struct Case {
    std::string_view text, stored, escaped;
  };
  const std::vector<Case> cases = {
      {"TGCBR1501.DAT", "TGCBR1501.DAT", "TGCBR1501.DAT"},
      {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
      {"A\xFF"
       "B",
       "A\xEF\xBF\xBD"
       "B",
       "A\\xffB"},
      {"cut \xC3", "cut \xEF\xBF\xBD", "cut \\xc3"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\\xc0\\xaf"},  // an overlong '/'
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\\xed\\xa0\\x80"},  // a surrogate
      {"a\\xffb", "a\\xffb", "a\\\\xffb"},  // the escape's own form stays apart
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StoredText(c.text), c.stored) << c.text;
    EXPECT_EQ(EscapedText(c.text), c.escaped) << c.text;
  }
}

TEST(Version1RowsTest, FindsTheAreaCodeThatTheOptionsName) {
  EXPECT_EQ(AreaCodeOfOptions(""), "");
  EXPECT_EQ(AreaCodeOfOptions("--area-code 4565"), "4565");
  EXPECT_EQ(AreaCodeOfOptions("--filter og=12 --area-code 0 45"), "0 45");
  EXPECT_EQ(AreaCodeOfOptions("--filter calling=4565123"), "");
}

TEST(CallStartTest, OnlyCalendarDatesAndClockTimes) {
  struct Case {
    std::string_view date, time, start;
  };
  const std::vector<Case> cases = {
      {"2004/07/14", "20:30:05", "2004-07-14 20:30:05"},
      {"2004/02/29", "00:00:00", "2004-02-29 00:00:00"},
      {"2004/12/31", "23:59:59", "2004-12-31 23:59:59"},
      {"2005/02/29", "10:00:00", ""},  // no leap year
      {"1900/02/29", "10:00:00", ""},
      {"2000/02/29", "10:00:00", "2000-02-29 10:00:00"},
      {"2004/13/01", "10:00:00", ""},
      {"2004/00/10", "10:00:00", ""},
      {"2004/04/31", "10:00:00", ""},
      {"2004/07/14", "25:00:00", ""},
      {"2004/07/14", "24:00:00", ""},
      {"2004/07/14", "10:60:00", ""},
      {"2004/07/14", "255:59:59", ""},
      {"2026/34/12", "10:00:00", ""},  // a tag taken from a file name
      {"2026//", "10:00:00", ""},
  };
  for (const Case& c : cases) {
    const auto start = CallStartText(c.date, c.time);
    EXPECT_EQ(start ? std::string(start->view()) : "", c.start) << c.date << " " << c.time;
  }
}

TEST(CopyTextTest, EscapesWhatTheFormatTakesApart) {
  std::string out;
  AppendCopyText("a\\b\tc\nd\re 45\\N", out);
  EXPECT_EQ(out, "a\\\\b\\tc\\nd\\re 45\\\\N");
}

TEST(TargetForDisplayTest, NeverShowsAPassword) {
  struct Case {
    std::string_view target, shown;
  };
  const std::vector<Case> cases = {
      {"calls.db", "calls.db"},
      {"postgresql://", "postgresql://"},
      {"postgresql://db.example/calls", "postgresql://db.example/calls"},
      {"postgresql://ops:s3cret@db.example:5433/calls", "postgresql://ops@db.example:5433/calls"},
      {"postgres://ops:p@ss@db.example/calls", "postgres://ops@db.example/calls"},
      {"postgresql://ops@db/calls?password=s3cret&sslmode=require",
       "postgresql://ops@db/calls?sslmode=require"},
      {"postgresql:///calls?sslmode=require&password=s3cret",
       "postgresql:///calls?sslmode=require"},
      {"clickhouse://ops:s3cret@ch.example:8124/calls", "clickhouse://ops@ch.example:8124/calls"},
      {"clickhouse://ops:p@ss@ch.example/calls", "clickhouse://ops@ch.example/calls"},
      {"clickhouse://ch.example/calls", "clickhouse://ch.example/calls"},
  };
  for (const Case& c : cases) EXPECT_EQ(TargetForDisplay(c.target), c.shown) << c.target;
  EXPECT_TRUE(IsPostgresTarget("postgres://"));
  EXPECT_FALSE(IsPostgresTarget("postgresql.db"));
  EXPECT_TRUE(IsServerTarget("clickhouse://ch/calls"));
  EXPECT_FALSE(IsServerTarget("clickhouse.db"));
}

// An imports row of the file name given, or of the one planned, A.DAT.
ImportRow Import(std::string name, std::uint64_t size, std::string digest, std::string options = "",
                 std::string exchange = "", std::string tag = "") {
  ImportRow row;
  row.import_id = 1;
  row.file_name = name;
  row.file_name_escaped = std::move(name);
  row.file_size = size;
  row.content_sha256 = std::move(digest);
  row.options = std::move(options);
  row.exchange = std::move(exchange);
  row.name_tag = std::move(tag);
  return row;
}

TEST(PlanImportTest, ContentThenTheLongestPrefixOfTheName) {
  const std::map<std::uint64_t, std::string> digests = {
      {138, "h138"}, {186, "h186"}, {234, "h234"}};
  const std::vector<ImportRow> none;
  const std::vector<ImportRow> same = {Import("A.DAT", 234, "h234")};
  const std::vector<ImportRow> renamed = {Import("B.DAT", 234, "h234")};
  const std::vector<ImportRow> filtered = {Import("A.DAT", 234, "h234", "--filter og=1")};
  const std::vector<ImportRow> grown = {Import("A.DAT", 138, "h138"), Import("A.DAT", 186, "h186")};
  const std::vector<ImportRow> grown_filtered = {Import("A.DAT", 138, "h138", "--filter og=1")};
  const std::vector<ImportRow> other_prefix = {Import("A.DAT", 138, "other")};
  const std::vector<ImportRow> other_name_prefix = {Import("B.DAT", 138, "h138")};
  const std::vector<ImportRow> longer = {Import("A.DAT", 500, "h500")};
  const std::vector<ImportRow> north = {Import("B.DAT", 234, "h234", "", "north")};
  const std::vector<ImportRow> north_filtered = {Import("B.DAT", 234, "h234", "-F og=1"),
                                                 Import("C.DAT", 234, "h234", "", "north")};
  const std::vector<ImportRow> north_and_here = {Import("B.DAT", 234, "h234", "", "north"),
                                                 Import("C.DAT", 234, "h234")};
  const std::vector<ImportRow> grown_north = {Import("A.DAT", 138, "h138", "", "north")};
  // A headerless file's records take their date from the name's tag.
  const std::vector<ImportRow> other_tag = {Import("B.DAT", 234, "h234", "", "", "0408")};
  const std::vector<ImportRow> grown_other_tag = {Import("A.DAT", 138, "h138", "", "", "0408")};

  using Kind = ImportPlan::Kind;
  struct Case {
    const std::vector<ImportRow>& imports;
    Kind kind;
    std::uint64_t from;
    std::string_view earlier;
  };
  const std::vector<Case> cases = {
      {none, Kind::kWhole, 0, ""},
      {same, Kind::kAlreadyImported, 0, ""},
      {renamed, Kind::kAlreadyImported, 0, ""},
      {filtered, Kind::kRefused, 0, "--filter og=1"},
      {grown, Kind::kTail, 186, ""},
      {grown_filtered, Kind::kRefused, 0, "--filter og=1"},
      {other_prefix, Kind::kWhole, 0, ""},       // next year's file of the same name
      {other_name_prefix, Kind::kWhole, 0, ""},  // grows only under its own name
      {longer, Kind::kWhole, 0, ""},
      {north, Kind::kOtherExchange, 0, "north"},
      {north_filtered, Kind::kOtherExchange, 0, "north"},
      {north_and_here, Kind::kAlreadyImported, 0, ""},
      {grown_north, Kind::kOtherExchange, 0, "north"},
      {other_tag, Kind::kWhole, 0, ""},
      {grown_other_tag, Kind::kWhole, 0, ""},
  };
  const ImportRow file = Import("A.DAT", 234, "");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ImportPlan plan = PlanImport(file, digests, cases[i].imports);
    EXPECT_EQ(plan.kind, cases[i].kind) << "case " << i;
    EXPECT_EQ(plan.from, cases[i].from) << "case " << i;
    EXPECT_EQ(plan.earlier, cases[i].earlier) << "case " << i;
  }
}

TEST(ImportOptionsTextTest, NamesTheFilterAndTheAreaCodeThatShapedTheRows) {
  EXPECT_EQ(ImportOptionsText(std::nullopt, std::nullopt), "");
  EXPECT_EQ(ImportOptionsText(RecordFilter{FieldId::kOutgoingGroup, "12"}, "4565"),
            "--filter og=12 --area-code 4565");
  EXPECT_EQ(ImportOptionsText(RecordFilter{FieldId::kIncomingGroup, ""}, std::nullopt),
            "--filter ic=");
  // An empty area code changes no number.
  EXPECT_EQ(ImportOptionsText(std::nullopt, ""), "");
}

}  // namespace
}  // namespace varnel
