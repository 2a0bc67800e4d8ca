// Tests of what the ClickHouse store reads without a server, its URIs, the
// server's answers and the sharding keys it takes or refuses, and of the
// collectors' rows it saves on a server of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/clickhouse_process.h"
#include "store/clickhouse_read_ranges.h"
#include "store/clickhouse_session.h"
#include "store/clickhouse_store.h"
#include "store/collector_rows.h"
#include "store/sharding_key.h"
#include "store/test_database.h"

namespace varnel {
namespace {

TEST(ClickHouseUriTest, ReadsTheServerUserAndDatabase) {
  struct Case {
    std::string_view uri;
    std::string user, password, host;
    int port;
    std::string database;
  };
  const std::vector<Case> cases = {
      {"clickhouse://ch.example/calls", "default", "", "ch.example", 8123, "calls"},
      {"clickhouse://ops:s3cret@ch.example:8124/calls", "ops", "s3cret", "ch.example", 8124,
       "calls"},
      // The last @ ends the user part; escapes are decoded.
      {"clickhouse://ops:p@ss@10.0.0.7/call%20data", "ops", "p@ss", "10.0.0.7", 8123, "call data"},
      {"clickhouse://op%3As:open%20100%25@ch/", "op:s", "open 100%", "ch", 8123, "default"},
      {"clickhouse://[::1]:9123/calls", "default", "", "[::1]", 9123, "calls"},
      {"clickhouse://", "default", "", "localhost", 8123, "default"},
  };
  for (const Case& c : cases) {
    ClickHouseServer server;
    ASSERT_TRUE(ParseClickHouseUri(c.uri, "shown", &server).ok()) << c.uri;
    EXPECT_EQ(server.user, c.user) << c.uri;
    EXPECT_EQ(server.password, c.password) << c.uri;
    EXPECT_EQ(server.host, c.host) << c.uri;
    EXPECT_EQ(server.port, c.port) << c.uri;
    EXPECT_EQ(server.database, c.database) << c.uri;
  }
  for (std::string_view bad :
       {"clickhouse://ch:http/calls", "clickhouse://ch:70000/calls", "clickhouse://ch/calls/x",
        "clickhouse://ch/calls?secure=1", "clickhouse://o:%zz@ch/calls", "clickhouse://[::1/x"}) {
    ClickHouseServer server;
    const Status status = ParseClickHouseUri(bad, "clickhouse://o@ch/calls", &server);
    EXPECT_TRUE(status.IsBadInput()) << bad;
    // The message shows the URI as given to it, without the password.
    EXPECT_TRUE(status.message().starts_with("clickhouse://o@ch/calls: ")) << status.message();
    EXPECT_NE(status.message().find("clickhouse://[user[:password]@]host[:port]/database"),
              std::string::npos);
  }
}

TEST(ClickHouseAnswerTest, SaysWhatTheServerAnsweredInOneLine) {
  struct Case {
    long http_status;
    std::string_view answer;
    Status::Code code;
    std::string_view words;
  };
  const std::vector<Case> cases = {
      {401,
       "Code: 193, e.displayText() = DB::Exception: Wrong password for user ops, e.what() = "
       "DB::Exception\n",
       Status::Code::kPermissionDenied, "Wrong password for user ops (code 193)"},
      {516,
       "Code: 516. DB::Exception: ops: Authentication failed: password is incorrect.\n"
       "(AUTHENTICATION_FAILED) (version 23.8.1.1)\n",
       Status::Code::kPermissionDenied,
       "ops: Authentication failed: password is incorrect. (AUTHENTICATION_FAILED) (code 516)"},
      {404,
       "Code: 81, e.displayText() = DB::Exception: Database nope doesn't exist, e.what() = "
       "DB::Exception",
       Status::Code::kNotFound, "Database nope doesn't exist (code 81)"},
      {500,
       "Code: 27, e.displayText() = DB::Exception: Cannot parse input: expected \\t before: "
       "x\n, e.what() = DB::Exception",
       Status::Code::kBadInput, "Cannot parse input: expected \\t before: x (code 27)"},
      {502, "", Status::Code::kIOError, "HTTP status 502"},
  };
  for (const Case& c : cases) {
    const Status status =
        ClickHouseAnswerFailure("clickhouse://ch/calls", "cannot connect", c.http_status, c.answer);
    EXPECT_EQ(status.code(), c.code) << c.answer;
    EXPECT_EQ(status.message(), "clickhouse://ch/calls: cannot connect: the server answered: " +
                                    std::string(c.words));
  }
}

TEST(ClickHouseTextTest, QuotesAndReadsBackEveryByte) {
  EXPECT_EQ(QuotedText("it's a\\b\n"), "'it\\'s a\\\\b\\n'");
  EXPECT_EQ(TabSeparatedFields("a\\tb\tc\\\\d\t\\N\t"),
            (std::vector<std::string>{"a\tb", "c\\d", "N", ""}));
}

TEST(ShardingKeyTest, TakesOnlyKeysThatSendEveryCopyOfACallToOneShard) {
  for (std::string_view taken :
       {"cityHash64(call_key)", "sipHash64(exchange, call_date, calling_number)",
        "intHash64(toUInt64(duration_s)) % 7", "`call_key`", "cityHash64(calls.call_key)",
        "CAST(units AS UInt64)", "xxHash64(concat(exchange, '/', call_date))"}) {
    EXPECT_TRUE(CheckShardingKey("ch", "calls", taken).ok()) << taken;
  }
  struct Case {
    std::string_view key, why;
  };
  const std::vector<Case> refused = {
      {"rand()", "rand() changes from row to row"},
      {"cityHash64(call_key, rand64())", "rand64() changes from row to row"},
      {"cityHash64(source_file)", "column source_file is not one of those the call key is made of"},
      {"import_id", "column import_id is not one of those the call key is made of"},
      {"toYYYYMM(now())", "now() changes from row to row"},
      {"42", "it names no column of the call"},
  };
  for (const Case& c : refused) {
    const Status status = CheckShardingKey("ch", "calls", c.key);
    ASSERT_TRUE(status.IsRefused()) << c.key;
    EXPECT_NE(status.message().find("ch: table calls is sharded by " + std::string(c.key) +
                                    ", where " + std::string(c.why)),
              std::string::npos)
        << status.message();
    EXPECT_NE(status.message().find("cityHash64(call_key)"), std::string::npos);
  }
}

TEST(ShardingKeyTest, ReadsTheArgumentsOfAnEngine) {
  EXPECT_EQ(EngineArguments("Distributed(sites, varnel, calls_local, sipHash64(exchange, "
                            "concat('a,b', ')')))"),
            (std::vector<std::string>{"sites", "varnel", "calls_local",
                                      "sipHash64(exchange, concat('a,b', ')'))"}));
  EXPECT_EQ(EngineArguments("Distributed(sites, varnel, calls_local)").size(), 3u);
  EXPECT_TRUE(EngineArguments("Memory").empty());
}

TEST(ClickHouseStoreTest, SavesEachCollectorsRow) {
  const testing::ClickHouseProcess server;
  VARNEL_REQUIRE_CLICKHOUSE(server.ready(), server.missing_reason());
  const std::string uri = server.NewDatabase("varnel");
  std::unique_ptr<StoreBackend> store;
  const Status opened = OpenClickHouseStore(uri, StoreWaits{}, &store);
  ASSERT_TRUE(opened.ok()) << opened.message();
  // ClickHouse shows the moment 0 as its zero date, 0000-00-00.
  testing::ExpectCollectorRowsSaved(
      *store, *testing::TestDatabase::Open(uri),
      {"replaceOne(toString({}, 'UTC'), '0000-00-00 00:00:00', '1970-01-01 00:00:00')",
       "abs(toUnixTimestamp({}) - toUnixTimestamp(now())) <= 5"});
}

// Tables that varnel did not make are refused and left as they are: a calls
// table whose rows of one key would not be one.
TEST(ClickHouseStoreTest, RefusesTablesOfAnotherShape) {
  const testing::ClickHouseProcess server;
  VARNEL_REQUIRE_CLICKHOUSE(server.ready(), server.missing_reason());
  const std::string uri = server.NewDatabase("varnel");
  std::unique_ptr<StoreBackend> store;
  ASSERT_TRUE(OpenClickHouseStore(uri, StoreWaits{}, &store).ok());
  store.reset();
  ASSERT_TRUE(server.Execute({"RENAME TABLE calls TO made",
                              "CREATE TABLE calls AS made "
                              "ENGINE = MergeTree ORDER BY (exchange, call_date)"},
                             "varnel"));
  const Status merge_tree = OpenClickHouseStore(uri, StoreWaits{}, &store);
  EXPECT_TRUE(merge_tree.IsRefused());
  EXPECT_EQ(merge_tree.message(),
            uri +
                ": table calls is a MergeTree ordered by (exchange, call_date), where varnel's "
                "is ReplacingMergeTree(load_version) ordered by (exchange, call_date, "
                "calling_number, call_key); the database is left as it is");
  // Of varnel's engine, a column short.
  ASSERT_TRUE(server.Execute({"DROP TABLE IF EXISTS calls", "CREATE TABLE calls AS made",
                              "ALTER TABLE calls DROP COLUMN section_tag"},
                             "varnel"));
  const Status shape = OpenClickHouseStore(uri, StoreWaits{}, &store);
  EXPECT_TRUE(shape.IsRefused());
  EXPECT_EQ(shape.message(),
            uri + ": table calls has another shape than varnel's; the database is left as it is");
}

// The ranges of a shared read take every call once, those of days the count
// did not see among them: days before, between and after the counted ones,
// of exchanges it did not see, whose names sort around the others'.
TEST(ClickHouseReadRangesTest, TakeEveryDayOnceAmongTheRequests) {
  const testing::ClickHouseProcess server;
  VARNEL_REQUIRE_CLICKHOUSE(server.ready(), server.missing_reason());
  ASSERT_FALSE(server.NewDatabase("ranges").empty());
  const std::vector<std::string> exchanges = {"",    "east", "east'", "west", "\xc3\xa9t\xc3\xa9",
                                              "\xff"};
  const std::vector<std::string> dates = {"0000/00/00", "2027/01/01", "2027/01/02", "2027/01/03",
                                          "2027/01/04", "2027/01/05", "2027/13/40"};
  std::string rows;
  for (const std::string& exchange : exchanges) {
    for (const std::string& date : dates) {
      rows += (rows.empty() ? "(" : ", (") + QuotedText(exchange) + ", " + QuotedText(date) + ")";
    }
  }
  ASSERT_TRUE(server.Execute({"CREATE TABLE days (exchange String, call_date String) "
                              "ENGINE = MergeTree ORDER BY (exchange, call_date)",
                              "INSERT INTO days VALUES " + rows},
                             "ranges"));
  std::vector<DayRows> all;
  for (const std::string& exchange : exchanges) {
    for (const std::string& date : dates) all.push_back({exchange, date, 100});
  }
  // Out of order, and one day many times bigger than the rest.
  std::vector<DayRows> sparse = {{"west", "2027/01/03", 10},
                                 {"east", "2027/01/02", 10},
                                 {"east'", "2027/01/05", 10},
                                 {"", "2027/01/04", 5000}};
  const struct {
    std::vector<DayRows> counted;
    std::size_t requests;
    std::size_t shared_by;
  } cases[] = {
      {{}, 6, 1},
      {{{"east", "2027/01/02", 7}}, 6, 1},
      {all, 1, 1},
      {all, 6, 6},
      {all, 100, all.size()},
      {sparse, 6, 4},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> conditions = ReadRangeConditions(c.counted, c.requests);
    EXPECT_EQ(conditions.size(), c.shared_by);
    std::string takers;
    for (const std::string& condition : conditions) {
      takers += (takers.empty() ? "(" : " + (") + condition + ")";
    }
    EXPECT_EQ(server.Query("SELECT count(), countIf(" + takers + " != 1) FROM days", "ranges"),
              std::to_string(exchanges.size() * dates.size()) + "\t0")
        << c.counted.size() << " days counted, " << c.requests << " requests: " << takers;
  }
}

}  // namespace
}  // namespace varnel
