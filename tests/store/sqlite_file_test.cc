// Tests of what an SQLite target must be: only a database, or a missing or
// empty file, is opened; anything else is refused at once and left as it was.
#include "store/sqlite_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "billing/billing_file.h"
#include "platform/scratch_dir.h"
#include "store/sqlite_store.h"
#include "store/test_database.h"

namespace varnel {
namespace {

using testing::ReadFile;
using testing::ScratchDir;

std::string Opening(const std::string& path) {
  std::unique_ptr<StoreBackend> store;
  const Status status = OpenSqliteStore(path, {}, &store);
  return status.ok() ? "opened" : status.message();
}

TEST(SqliteFileTest, OnlyAMissingOrEmptyFileBecomesADatabase) {
  ScratchDir dir;
  const std::string database = dir / "made.db";
  ASSERT_EQ(Opening(database), "opened");
  ASSERT_EQ(Opening(database), "opened");
  const std::string header = ReadFile(database).substr(0, 16);
  const struct {
    const char* name;
    std::string bytes;
    bool opens;
  } cases[] = {
      {"empty", "", true},
      {"one byte", "x", false},
      {"a text", "calls of the day\n", false},
      {"a header cut short", header.substr(0, 15), false},
      {"the header alone", header, false},
      {"a billing file", std::string(600, '0'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / (std::string(c.name) + ".db");
    testing::WriteFile(path, testing::Bytes(c.bytes.begin(), c.bytes.end()));
    if (c.opens) {
      EXPECT_EQ(Opening(path), "opened");
    } else {
      EXPECT_EQ(Opening(path), path + ": not an SQLite database");
      EXPECT_EQ(ReadFile(path), c.bytes);
    }
  }
  const std::string fresh = dir / "fresh.db";
  EXPECT_TRUE(CheckSqliteFile(fresh).ok());
  EXPECT_EQ(Opening(fresh), "opened");
  EXPECT_EQ(testing::TestDatabase::Open(fresh)->Query("SELECT count(*) FROM calls"), "0");
}

// SQLite's own opening of a FIFO would wait for a writer for good.
TEST(SqliteFileTest, APipeOrADeviceIsRefusedWithoutWaiting) {
  ScratchDir dir;
  const std::string fifo = dir / "calls.db";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Opening(fifo), fifo + ": not a regular file");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Opening("/dev/null"), "/dev/null: not a regular file");
  EXPECT_TRUE(CheckSqliteFile("/dev/null").IsBadInput());
}

}  // namespace
}  // namespace varnel
