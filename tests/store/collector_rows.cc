// The collectors' rows through a backend: each save makes or replaces its
// collector's row, and a save without an error keeps the last one.
#include "store/collector_rows.h"

#include <gtest/gtest.h>

#include <string>

namespace varnel::testing {
namespace {

// Runs a fixed chain of saves against one backend and, after each, compares the whole collectors
// table, read as text through `db`, with the expected rows. With fits a column into a dialect's
// expression; it replaces the first "{}" and throws when there is none, so an expression needs
// exactly one. The steps build on each other and expect a table with no rows at the start.
std::string With(std::string_view format, std::string_view column) {
  std::string sql(format);
  sql.replace(sql.find("{}"), 2, column);
  return sql;
}

}  // namespace

void ExpectCollectorRowsSaved(StoreBackend& store, TestDatabase& db, const MomentSql& moments) {
  const std::string rows = "SELECT name, host, folder, exchange, " +
                           With(moments.utc_text, "started_at") +
                           ", files_loaded, records_loaded, coalesce(last_error, 'NULL'), " +
                           "coalesce(" + With(moments.utc_text, "last_error_at") + ", 'NULL'), " +
                           With(moments.is_now, "last_round_at") + " FROM collectors ORDER BY name";
  // The database's own text for a true answer, so that the expected rows do not depend on how a
  // dialect prints one.
  const std::string yes = db.Query("SELECT " + With(moments.is_now, "CURRENT_TIMESTAMP"));

  CollectorRow row;
  row.name = "site1";
  row.host = "collector-host";
  row.folder = "/srv/tgcbr/site1";
  row.exchange = "north";
  row.started_at = 951782399;  // 2000-02-28 23:59:59
  row.files_loaded = 1;
  row.records_loaded = 20;
  ASSERT_TRUE(store.SaveCollector(row).ok());
  EXPECT_EQ(db.Query(rows),
            "site1|collector-host|/srv/tgcbr/site1|north|2000-02-28 23:59:59|1|20|"
            "NULL|NULL|" +
                yes);

  // Counts replace the stored ones and are not added to them: 3 and 45 are expected, not 1 + 3 = 4
  // and 20 + 45 = 65.
  row.files_loaded = 3;
  row.records_loaded = 45;
  row.last_error = "database unreachable: db.example: connection refused";
  row.last_error_at = 951782460;  // 2000-02-29 00:01:00
  ASSERT_TRUE(store.SaveCollector(row).ok());
  const std::string error =
      "database unreachable: db.example: connection refused|2000-02-29 00:01:00|";
  EXPECT_EQ(db.Query(rows),
            "site1|collector-host|/srv/tgcbr/site1|north|2000-02-28 23:59:59|3|45|" + error + yes);

  // Started again, elsewhere: its counts start again, its last error stays.
  CollectorRow restarted;
  restarted.name = "site1";
  restarted.host = "other-host";
  restarted.folder = "/srv/site1";
  restarted.started_at = 951868800;  // 2000-03-01
  ASSERT_TRUE(store.SaveCollector(restarted).ok());
  // The empty exchange does replace "north"; only the error and its time outlive an empty value.
  const std::string site1 = "site1|other-host|/srv/site1||2000-03-01 00:00:00|0|0|" + error + yes;
  EXPECT_EQ(db.Query(rows), site1);

  CollectorRow site2;
  site2.name = "site2";
  site2.host = "h2";
  site2.folder = "/f2";
  // With no earlier error to keep, both error columns must be NULL, and site1's row must not
  // change.
  ASSERT_TRUE(store.SaveCollector(site2).ok());
  EXPECT_EQ(db.Query(rows), site1 + "\nsite2|h2|/f2||1970-01-01 00:00:00|0|0|NULL|NULL|" + yes);
}

}  // namespace varnel::testing
