// Tests of the store's parts: SHA-256, a call's start, COPY's escapes, a target
// shown without its password, the import plan and the options text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/call_row.h"
#include "store/import_plan.h"
#include "store/sha256.h"
#include "store/store_target.h"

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
  };
  for (const Case& c : cases) EXPECT_EQ(TargetForDisplay(c.target), c.shown) << c.target;
  EXPECT_TRUE(IsPostgresTarget("postgres://"));
  EXPECT_FALSE(IsPostgresTarget("postgresql.db"));
}

TEST(PlanImportTest, ContentThenTheLongestPrefixOfTheName) {
  const std::map<std::uint64_t, std::string> digests = {
      {138, "h138"}, {186, "h186"}, {234, "h234"}};
  const std::vector<ImportRow> none;
  const std::vector<ImportRow> same = {{1, "A.DAT", 234, "h234", ""}};
  const std::vector<ImportRow> renamed = {{1, "B.DAT", 234, "h234", ""}};
  const std::vector<ImportRow> filtered = {{1, "A.DAT", 234, "h234", "--filter og=1"}};
  const std::vector<ImportRow> grown = {{1, "A.DAT", 138, "h138", ""},
                                        {2, "A.DAT", 186, "h186", ""}};
  const std::vector<ImportRow> grown_filtered = {{1, "A.DAT", 138, "h138", "--filter og=1"}};
  const std::vector<ImportRow> other_prefix = {{1, "A.DAT", 138, "other", ""}};
  const std::vector<ImportRow> other_name_prefix = {{1, "B.DAT", 138, "h138", ""}};
  const std::vector<ImportRow> longer = {{1, "A.DAT", 500, "h500", ""}};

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
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const ImportPlan plan = PlanImport("A.DAT", 234, "", digests, cases[i].imports);
    EXPECT_EQ(plan.kind, cases[i].kind) << "case " << i;
    EXPECT_EQ(plan.from, cases[i].from) << "case " << i;
    EXPECT_EQ(plan.earlier_options, cases[i].earlier) << "case " << i;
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
