#include <gtest/gtest.h>

#include <string>

#include "store/postgres_store.h"
#include "store/test_database.h"

namespace varnel {
namespace {

using testing::ScratchPostgres;
using testing::TestDatabase;

Status Open(const std::string& uri) {
  std::unique_ptr<StoreBackend> store;
  const Status status = OpenPostgresStore(uri, &store);
  EXPECT_EQ(status.ok(), store != nullptr) << status.message();
  return status;
}

std::string Refusal(const std::string& uri) {
  const Status status = Open(uri);
  return status.ok() ? "opened" : status.message();
}

TEST(PostgresStoreTest, CreatesTheSchemaOnceAndOpensItAgain) {
  ScratchPostgres server;
  VARNEL_REQUIRE_POSTGRES(server);
  EXPECT_EQ(Refusal(server.uri()), "opened");
  EXPECT_EQ(Refusal(server.uri()), "opened");
  auto db = TestDatabase::Open(server.uri());
  EXPECT_EQ(db->Query("SELECT version FROM varnel_schema"), "1");
  EXPECT_EQ(db->Query("SELECT indexname FROM pg_indexes WHERE tablename = 'calls' ORDER BY 1"),
            "calls_call_start\ncalls_calling_number");
}

TEST(PostgresStoreTest, RefusesTablesOfAnotherShapeAndLeavesThemAsTheyWere) {
  struct Case {
    std::string_view sql;
    std::string_view reason;
  };
  const Case cases[] = {
      {"CREATE TABLE calls (caller text)", "holds a table calls that varnel did not make"},
      {"CREATE TABLE varnel_schema (version integer); INSERT INTO varnel_schema VALUES (1); "
       "CREATE TABLE imports (name text); CREATE TABLE calls (caller text)",
       "table imports has another shape than varnel's"},
      {"CREATE TABLE varnel_schema (version integer); INSERT INTO varnel_schema VALUES (7)",
       "schema version 7, where varnel knows version 1"},
  };
  for (const Case& c : cases) {
    ScratchPostgres server;
    VARNEL_REQUIRE_POSTGRES(server);
    auto db = TestDatabase::Open(server.uri());
    ASSERT_EQ(db->Query(std::string(c.sql)), "");
    const std::string tables =
        "SELECT table_name, column_name FROM information_schema.columns "
        "WHERE table_schema = 'public' ORDER BY 1, 2";
    const std::string before = db->Query(tables);
    EXPECT_EQ(Refusal(server.uri()), "postgresql:///" + server.uri().substr(14) + ": " +
                                         std::string(c.reason) + "; the database is left as it is");
    EXPECT_TRUE(Open(server.uri()).IsRefused());
    EXPECT_EQ(db->Query(tables), before);
  }
}

TEST(PostgresStoreTest, AFailedLoginNamesTheServerButNotThePassword) {
  ScratchPostgres server;
  VARNEL_REQUIRE_POSTGRES(server);
  const std::string message =
      Refusal("postgresql://varnel_nobody:Pa55word@/" + server.uri().substr(14));
  EXPECT_TRUE(message.starts_with("postgresql://varnel_nobody@/")) << message;
  EXPECT_NE(message.find("cannot connect: "), std::string::npos) << message;
  EXPECT_EQ(message.find("Pa55word"), std::string::npos) << message;
}

}  // namespace
}  // namespace varnel
