// Tests of --from-database with --database: a copy from one store into
// another reads back as the source does, adds each call once however often it
// runs or whatever the target held, and leaves the target knowing the files
// it copied, whole or for a range of dates.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "batch/batch_process.h"
#include "batch/store_target.h"
#include "billing/billing_file.h"
#include "platform/scratch_dir.h"
#include "store/clickhouse_process.h"
#include "store/test_database.h"

namespace varnel {
namespace {

using testing::BatchResult;
using testing::BillingFile;
using testing::CallFields;
using testing::Target;

using Args = std::vector<std::string>;

struct Direction {
  Target from;
  Target to;
};

std::string DirectionName(const ::testing::TestParamInfo<Direction>& info) {
  return testing::TargetName(info.param.from) + "_to_" + testing::TargetName(info.param.to);
}

void PrintTo(const Direction& direction, std::ostream* out) {
  *out << testing::TargetName(direction.from) << " to " << testing::TargetName(direction.to);
}

CallFields At(std::string calling, std::uint8_t hour) {
  return {.calling = std::move(calling), .clock = {hour, 0, 0}};
}

// Whether the notes of a copy tell of a call it added.
bool AddedAny(const std::string& notes) {
  std::istringstream in(notes);
  for (std::string line; std::getline(in, line);) {
    if (line.find(" copied") != std::string::npos &&
        line.find(": 0 records copied") == std::string::npos) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

class CopyTest : public ::testing::TestWithParam<Direction> {
 protected:
  void SetUp() override {
    setenv("HOME", dir_.path().c_str(), 1);
    NewStore(GetParam().from, &source_);
    if (HasFatalFailure() || IsSkipped()) return;
    // Two days of calls, one number on both; two calls alike in every field;
    // a file loaded, grown, then loaded again; a second exchange with the
    // first one's numbers.
    days_ = Input("TGCBR1401.DAT", BillingFile()
                                       .Header("1401")
                                       .Record(At("11111", 9))
                                       .Record(At("22222", 23))
                                       .Header("1501")
                                       .Record(At("33333", 1))
                                       .Record(At("11111", 10)));
    twice_ = Input("TGCBR2001.DAT", BillingFile().Header("2001").Records(2, At("44444", 12)));
    BillingFile grown = BillingFile().Header("2101").Record(At("55555", 8));
    grown_ = Input("TGCBR2101.DAT", grown);
    south_ = Input("SOUTH.DAT", BillingFile().Header("1401").Record(At("11111", 9)));
    Load(source_, {days_, twice_});
    Load(source_, {grown_});
    Load(source_, {"--exchange", "south", south_});
    grown.Record(At("66666", 9)).Header("2201").Record(At("55555", 7));
    Input("TGCBR2101.DAT", grown);
    Load(source_, {grown_});
  }

  // A store of its own of `kind`, empty, at `*uri`.
  void NewStore(Target kind, std::string* uri) {
    const std::string name = "store" + std::to_string(++stores_);
    if (kind == Target::kSqlite) {
      *uri = dir_ / (name + ".db");
    } else if (kind == Target::kPostgres) {
      servers_.push_back(std::make_unique<testing::ScratchPostgres>());
      VARNEL_REQUIRE_POSTGRES(*servers_.back());
      *uri = servers_.back()->uri();
    } else {
      if (!clickhouse_) {
        clickhouse_ = std::make_unique<testing::ClickHouseProcess>();
        VARNEL_REQUIRE_CLICKHOUSE(clickhouse_->ready(), clickhouse_->missing_reason());
      }
      ASSERT_TRUE(clickhouse_->Execute({"CREATE DATABASE " + name}));
      *uri = clickhouse_->Uri(name);
    }
  }

  std::string Input(std::string_view name, const BillingFile& file) {
    return testing::WriteBillingFile(dir_ / name, file);
  }
  BatchResult Batch(Args args) {
    args.insert(args.begin(), "-q");
    return testing::RunBatch(VARNEL_BATCH_PATH, args, dir_);
  }
  // What the load tells of its files.
  std::string Load(const std::string& store, Args args) {
    args.insert(args.begin(), {"-D", store});
    const BatchResult loaded = Batch(args);
    EXPECT_EQ(loaded.exit_status, 0) << loaded.err;
    return loaded.err + loaded.out;
  }
  std::string Copy(const std::string& from, const std::string& to, Args args = {}) {
    args.insert(args.begin(), {"--from-database", from});
    return Load(to, args);
  }
  std::string ReadBack(const std::string& store, Args args = {}) {
    args.insert(args.begin(), {"--from-database", store, "-o", "-"});
    const BatchResult read = Batch(args);
    EXPECT_EQ(read.exit_status, 0) << read.err;
    return read.out;
  }
  // The source's files as a load into another store names them.
  void LoadTheFiles(const std::string& store) {
    Load(store, {days_, twice_, grown_});
    Load(store, {"--exchange", "south", south_});
  }

  testing::ScratchDir dir_;
  std::vector<std::unique_ptr<testing::ScratchPostgres>> servers_;
  std::unique_ptr<testing::ClickHouseProcess> clickhouse_;
  int stores_ = 0;
  std::string source_;
  std::string days_, twice_, grown_, south_;
};

TEST_P(CopyTest, ReadsBackAsTheSourceAndAddsNothingASecondTime) {
  std::string target;
  ASSERT_NO_FATAL_FAILURE(NewStore(GetParam().to, &target));
  if (IsSkipped()) return;
  const std::string copied = Copy(source_, target);
  EXPECT_NE(copied.find("TGCBR2001.DAT: 2 records copied"), std::string::npos) << copied;
  // The grown file's two loads, each with its own calls.
  EXPECT_NE(copied.find("TGCBR2101.DAT: 1 record copied"), std::string::npos) << copied;
  EXPECT_NE(copied.find("TGCBR2101.DAT: 2 records copied"), std::string::npos) << copied;
  const std::string all = ReadBack(source_);
  ASSERT_EQ(SortedLines(all).size(), 10u);
  EXPECT_EQ(ReadBack(target), all);
  // Each call under the key and exchange the source gave it, once.
  const std::string keys = "SELECT call_key, exchange FROM calls ORDER BY call_key";
  const std::string source_keys = testing::TestDatabase::Open(source_)->Query(keys);
  ASSERT_NE(source_keys.find("|south"), std::string::npos) << source_keys;
  EXPECT_EQ(testing::TestDatabase::Open(target)->Query(keys), source_keys);
  for (const Args& read : {Args{"--exchange", "south"}, Args{"-F", "calling=11111"}}) {
    EXPECT_EQ(ReadBack(target, read), ReadBack(source_, read)) << ::testing::PrintToString(read);
  }
  const BatchResult totals = Batch({"--from-database", source_, "--totals", "-"});
  const BatchResult copied_totals = Batch({"--from-database", target, "--totals", "-"});
  ASSERT_EQ(copied_totals.exit_status, 0) << copied_totals.err;
  EXPECT_EQ(copied_totals.out, totals.out);

  const std::string again = Copy(source_, target);
  EXPECT_FALSE(AddedAny(again)) << again;
  EXPECT_NE(again.find("TGCBR1401.DAT: already imported"), std::string::npos) << again;
  EXPECT_EQ(ReadBack(target), all);
  EXPECT_EQ(testing::TestDatabase::Open(target)->Query(keys), source_keys);

  // The target knows the files as the source does: their loads there add
  // nothing, the grown file's whole length among them.
  for (const Args& files : {Args{days_, grown_}, Args{"--exchange", "south", south_}}) {
    const std::string loaded = Load(target, files);
    EXPECT_EQ(loaded.find("loaded"), std::string::npos) << loaded;
    EXPECT_NE(loaded.find("already imported"), std::string::npos) << loaded;
  }
  EXPECT_EQ(ReadBack(target), all);
}

TEST_P(CopyTest, AddsOnlyTheCallsTheTargetLacks) {
  std::string target;
  ASSERT_NO_FATAL_FAILURE(NewStore(GetParam().to, &target));
  if (IsSkipped()) return;
  // The calls alike in the target already, from their file; the first of
  // the grown file's from another file, one call of which the source lacks;
  // and the file of the first load of the grown one, under another name.
  Load(target, {twice_});
  Input("OTHER.DAT", BillingFile().Header("2101").Record(At("55555", 8)).Record(At("77777", 9)));
  Input("RENAMED.DAT", BillingFile().Header("2101").Record(At("55555", 8)));
  Load(target, {dir_ / "OTHER.DAT"});
  const std::string copied = Copy(source_, target);
  EXPECT_NE(copied.find("TGCBR2001.DAT: already imported"), std::string::npos) << copied;
  EXPECT_NE(copied.find("TGCBR2101.DAT: 0 records copied, 1 already stored"), std::string::npos)
      << copied;
  EXPECT_NE(copied.find("TGCBR2101.DAT: 2 records copied"), std::string::npos) << copied;
  EXPECT_NE(copied.find("TGCBR1401.DAT: 4 records copied"), std::string::npos) << copied;
  const std::vector<std::string> expected =
      SortedLines(ReadBack(source_) + ReadBack(target, {"-F", "calling=77777"}));
  ASSERT_EQ(expected.size(), 11u);
  EXPECT_EQ(SortedLines(ReadBack(target)), expected);
  const std::string again = Copy(source_, target);
  EXPECT_FALSE(AddedAny(again)) << again;
  const std::string renamed = Load(target, {dir_ / "RENAMED.DAT"});
  EXPECT_NE(renamed.find("already imported"), std::string::npos) << renamed;
  EXPECT_EQ(SortedLines(ReadBack(target)), expected);
}

TEST_P(CopyTest, ACopyOfSomeCallsTakesThemAndALoadOfTheFilesBringsTheRest) {
  std::set<std::string> dates;
  for (const std::string& line : SortedLines(ReadBack(source_, {"-f", "date"}))) {
    dates.insert(line.substr(0, 4) + "-" + line.substr(5, 2) + "-" + line.substr(8, 2));
  }
  ASSERT_GE(dates.size(), 3u);
  const std::string day = *std::next(dates.begin());
  for (const Args& narrowed :
       {Args{"--since", day, "--until", day}, Args{"--since", day}, Args{"-F", "calling=11111"}}) {
    SCOPED_TRACE(::testing::PrintToString(narrowed));
    std::string target;
    ASSERT_NO_FATAL_FAILURE(NewStore(GetParam().to, &target));
    if (IsSkipped()) return;
    Copy(source_, target, narrowed);
    const std::string some = ReadBack(source_, narrowed);
    ASSERT_FALSE(some.empty());
    ASSERT_NE(some, ReadBack(source_));
    EXPECT_EQ(ReadBack(target), some);
    const std::string again = Copy(source_, target, narrowed);
    EXPECT_FALSE(AddedAny(again)) << again;
    EXPECT_EQ(ReadBack(target), some);
    // The copy holds part of the files, which a load of them completes.
    LoadTheFiles(target);
    EXPECT_EQ(SortedLines(ReadBack(target)), SortedLines(ReadBack(source_)));
    const std::string whole = Copy(source_, target);
    EXPECT_FALSE(AddedAny(whole)) << whole;
    EXPECT_EQ(SortedLines(ReadBack(target)), SortedLines(ReadBack(source_)));
  }
}

TEST_P(CopyTest, RefusesALoadTheTargetHoldsInAnotherWay) {
  struct Case {
    Args load;  // into the target before the copy
    std::string said;
  };
  const Case cases[] = {
      {{"--exchange", "north", south_},
       "SOUTH.DAT: not copied: {} holds its records as the calls of exchange north"},
      {{"-F", "calling=11111", days_},
       "TGCBR1401.DAT: not copied: {} holds its records loaded with other options (--filter "
       "calling=11111)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::string target;
    ASSERT_NO_FATAL_FAILURE(NewStore(GetParam().to, &target));
    if (IsSkipped()) return;
    Load(target, c.load);
    const BatchResult copy = Batch({"--from-database", source_, "-D", target});
    EXPECT_EQ(copy.exit_status, 1) << copy.err;
    const std::string notes = copy.out + copy.err;
    const std::size_t name = c.said.find("{}");
    EXPECT_NE(notes.find(c.said.substr(0, name)), std::string::npos) << notes;
    EXPECT_NE(notes.find(c.said.substr(name + 2)), std::string::npos) << notes;
    // The other files are copied all the same.
    EXPECT_NE(notes.find("TGCBR2001.DAT: 2 records copied"), std::string::npos) << notes;
    EXPECT_EQ(SortedLines(ReadBack(target, {"-F", "calling=44444"})).size(), 2u);
  }
}

INSTANTIATE_TEST_SUITE_P(Directions, CopyTest,
                         ::testing::Values(Direction{Target::kSqlite, Target::kPostgres},
                                           Direction{Target::kSqlite, Target::kClickHouse},
                                           Direction{Target::kClickHouse, Target::kPostgres},
                                           Direction{Target::kPostgres, Target::kSqlite}),
                         DirectionName);

}  // namespace
}  // namespace varnel
