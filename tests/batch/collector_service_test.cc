// A collector run as its systemd unit runs it: from a configuration file that
// only root and the collector's group may read, as an unprivileged user
// (setpriv), in an empty environment. Its row in table collectors is checked
// after a load, after an idle while and after an outage of its database, and
// its lines are checked as the journal would keep them.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batch/batch_process.h"
#include "billing/billing_file.h"
#include "platform/scratch_dir.h"
#include "store/clickhouse_process.h"
#include "store/test_database.h"

namespace varnel {
namespace {

using testing::BillingFile;
using testing::ReadFile;
using testing::ScratchPostgres;
using testing::TestDatabase;

// The user the collector runs as: any that is not root will do.
constexpr const char* kUser = "nobody";

std::string Found(const std::string& program) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
    const std::string path = std::string(dir) + "/" + program;
    if (access(path.c_str(), X_OK) == 0) return path;
  }
  return "";
}

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// A URI's user information or path with every byte but letters and digits
// written as %XX.
std::string UriEscaped(const std::string& text) {
  std::string escaped;
  for (const unsigned char c : text) {
    if (std::isalnum(c) != 0) {
      escaped += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      escaped += hex;
    }
  }
  return escaped;
}

bool Eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string MachineName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

// One database target and how its SQL tells a moment in seconds since 1970.
struct Target {
  std::string config;  // as the configuration file names it, password and all
  std::string shown;   // as messages show it
  std::string probe;   // as the test's own connection opens it
  std::string epoch;   // "{}" for the column
  std::string password;
};

class CollectorServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) {
      if (testing::MissingComponentFails()) FAIL() << "CI=true and the test does not run as root";
      GTEST_SKIP() << "the collector is started as another user, which needs root";
    }
    setpriv_ = Found("setpriv");
    env_ = Found("env");
    const passwd* user = getpwnam(kUser);
    if (setpriv_.empty() || env_.empty() || user == nullptr) {
      if (testing::MissingComponentFails()) FAIL() << "CI=true and no setpriv, env or " << kUser;
      GTEST_SKIP() << "setpriv, env or the user " << kUser << " is missing";
    }
    uid_ = user->pw_uid;
    gid_ = user->pw_gid;
    // The user must get through the scratch folder, read the site's files
    // and write the SQLite database's folder, and nothing more.
    ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
    std::filesystem::create_directory(site_);
    std::filesystem::create_directory(db_dir_);
    ASSERT_EQ(chown(db_dir_.c_str(), uid_, gid_), 0);
    testing::WriteFile(site_ + "/TGCBR1501.DAT", BillingFile().Header("1501").Records(3).bytes());
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      testing::WaitBatch(pid_);
    }
  }

  // Writes the configuration as the operator is told to, root's and the
  // collector group's alone, and starts the collector as the unit does.
  void Start(const Target& target) {
    const std::string text =
        "# The collector of site 1.\n"
        "database = " +
        target.config +
        "\n"
        "watch = " +
        site_ +
        "\n"
        "exchange = site1\n"
        "interval = 0.2\n"
        "heartbeat = 1\n"
        "lock-timeout = 0.5\n"
        "connect-timeout = 2\n";
    testing::WriteFile(config_, testing::Bytes(text.begin(), text.end()));
    ASSERT_EQ(chown(config_.c_str(), 0, gid_), 0);
    ASSERT_EQ(chmod(config_.c_str(), 0640), 0);
    started_ = std::time(nullptr);
    pid_ = testing::StartBatch(
        env_,
        {"-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", setpriv_, "--reuid=" + std::to_string(uid_),
         "--regid=" + std::to_string(gid_), "--clear-groups", VARNEL_BATCH_PATH, "--collector-name",
         "site1", "--config", config_},
        out_, err_);
    ASSERT_GT(pid_, 0);
  }

  // The row as "column|column...", its moments as seconds since 1970.
  std::string Row(const Target& target, const std::string& columns) {
    // The collector makes an SQLite file itself, as its user: one made by
    // the test's look at it would be root's.
    if (target.probe.find("://") == std::string::npos && !std::filesystem::exists(target.probe)) {
      return "";
    }
    return TestDatabase::Open(target.probe)->Query("SELECT " + columns + " FROM collectors");
  }
  std::string Epoch(const Target& target, const std::string& column) {
    std::string sql = target.epoch;
    sql.replace(sql.find("{}"), 2, column);
    return sql;
  }
  // How the database writes a true condition.
  static std::string True(const Target& target) {
    return target.probe.starts_with("postgresql:") ? "t" : "1";
  }
  long long Moment(const Target& target, const std::string& column) {
    const std::string value = Row(target, Epoch(target, column));
    return value.empty() || value == "NULL" ? 0 : std::stoll(value);
  }

  void Check(const Target& target, const std::function<void()>& outage) {
    Start(target);
    ASSERT_TRUE(
        Eventually([&] { return Row(target, "files_loaded") == "1"; }, std::chrono::seconds(20)))
        << ReadFile(err_);
    // It runs as the user, and its command line holds no password.
    EXPECT_NE(ReadFile("/proc/" + std::to_string(pid_) + "/status")
                  .find("\nUid:\t" + std::to_string(uid_) + "\t" + std::to_string(uid_)),
              std::string::npos);
    if (!target.password.empty()) {
      EXPECT_EQ(ReadFile("/proc/" + std::to_string(pid_) + "/cmdline").find(target.password),
                std::string::npos);
    }

    // After the load.
    EXPECT_EQ(Row(target,
                  "name, host, folder, exchange, files_loaded, records_loaded, "
                  "coalesce(last_error, 'none'), coalesce(last_error_at, NULL) IS NULL"),
              "site1|" + MachineName() + "|" + site_ + "|site1|1|3|none|" + True(target));
    const long long started_at = Moment(target, "started_at");
    EXPECT_GE(started_at, started_ - 1);
    EXPECT_LE(started_at, std::time(nullptr) + 1);
    const long long loaded_at = Moment(target, "last_round_at");
    EXPECT_GE(loaded_at, started_at);

    // Idle, it reports again at each heartbeat, and nothing else changes.
    ASSERT_TRUE(Eventually([&] { return Moment(target, "last_round_at") >= loaded_at + 2; },
                           std::chrono::seconds(10)));
    EXPECT_EQ(Row(target, "files_loaded, records_loaded, last_error IS NULL"),
              "1|3|" + True(target));

    // An outage while a file comes: once it is over, the file is in and the
    // row tells of the error and when it came.
    const long long down_at = std::time(nullptr);
    outage();
    const long long up_at = std::time(nullptr);
    ASSERT_TRUE(
        Eventually([&] { return Row(target, "files_loaded") == "2"; }, std::chrono::seconds(30)))
        << ReadFile(err_);
    EXPECT_EQ(Row(target, "records_loaded"), "7");
    const long long error_at = Moment(target, "last_error_at");
    EXPECT_GE(error_at, down_at - 1);
    EXPECT_LE(error_at, up_at + 1);
    EXPECT_GE(Moment(target, "last_round_at"), up_at - 1);
    last_error_ = Row(target, "last_error");

    kill(pid_, SIGTERM);
    EXPECT_EQ(testing::WaitBatch(pid_), 0);
    pid_ = -1;
    // The journal's lines: one per event, no terminal control, no password.
    const std::string out = ReadFile(out_);
    const std::string err = ReadFile(err_);
    EXPECT_EQ(out, "TGCBR1501.DAT: 3 records loaded\nTGCBR1601.DAT: 4 records loaded\n");
    for (const std::string* text : std::vector<const std::string*>{&out, &err, &last_error_}) {
      EXPECT_EQ(text->find_first_of("\r\x1b\b"), std::string::npos) << *text;
      EXPECT_EQ(text->find("\n\n"), std::string::npos) << *text;
      if (!target.password.empty()) {
        EXPECT_EQ(text->find(target.password), std::string::npos) << *text;
      }
    }
    err_lines_ = err;
  }

  void NewFileDuring(const std::function<void()>& down, const std::function<void()>& up) {
    down();
    testing::WriteFile(site_ + "/TGCBR1601.DAT", BillingFile().Header("1601").Records(4).bytes());
    std::this_thread::sleep_for(std::chrono::seconds(3));
    up();
  }

  testing::ScratchDir dir_;
  const std::string site_ = dir_ / "site1";
  const std::string db_dir_ = dir_ / "db";
  const std::string config_ = dir_ / "collector-site1.conf";
  const std::string out_ = dir_ / "journal.out";
  const std::string err_ = dir_ / "journal.err";
  std::string setpriv_;
  std::string env_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  pid_t pid_ = -1;
  std::time_t started_ = 0;
  std::string last_error_;
  std::string err_lines_;
};

// An SQLite database's outage: another process holds its write lock for
// longer than the collector's lock timeout.
TEST_F(CollectorServiceTest, KeepsItsRowThroughALoadAnIdleWhileAndAnOutage_sqlite) {
  const std::string db = db_dir_ + "/calls.db";
  const Target target{db, db, db, "strftime('%s', {})", ""};
  std::unique_ptr<TestDatabase> holder;
  Check(target, [&] {
    NewFileDuring(
        [&] {
          holder = TestDatabase::Open(db);
          ASSERT_EQ(holder->Query("BEGIN IMMEDIATE"), "");
        },
        [&] { holder.reset(); });
  });
  // Made by the user the collector ran as.
  struct stat made;
  ASSERT_EQ(stat(db.c_str(), &made), 0);
  EXPECT_EQ(made.st_uid, uid_);
  EXPECT_NE(last_error_.find("waited 0.5 s for the lock on " + db + " held by another process"),
            std::string::npos)
      << last_error_;
  EXPECT_NE(err_lines_.find(last_error_), std::string::npos) << err_lines_;
}

// A PostgreSQL server's outage: it stops and starts again. The password is
// in the configuration alone.
TEST_F(CollectorServiceTest, KeepsItsRowThroughALoadAnIdleWhileAndAnOutage_postgres) {
  ScratchPostgres server;
  VARNEL_REQUIRE_POSTGRES(server);
  const std::string name = server.uri().substr(server.uri().rfind('/') + 1);
  const std::string password = Env("PGPASSWORD");
  ASSERT_FALSE(password.empty()) << "the server's password comes from PGPASSWORD";
  const std::string host = Env("PGHOST").empty() ? "localhost" : Env("PGHOST");
  const std::string port = Env("PGPORT").empty() ? "5432" : Env("PGPORT");
  const std::string user = UriEscaped(Env("PGUSER").empty() ? "postgres" : Env("PGUSER"));
  const std::string at = "@" + host + ":" + port + "/" + name;
  const Target target{"postgresql://" + user + ":" + UriEscaped(password) + at,
                      "postgresql://" + user + at, server.uri(), "extract(epoch FROM {})::bigint",
                      password};
  Check(target, [&] {
    NewFileDuring([] { ASSERT_EQ(testing::ControlServer("stop"), ""); },
                  [] { ASSERT_EQ(testing::ControlServer("start"), ""); });
  });
  EXPECT_TRUE(last_error_.starts_with("database unreachable: " + target.shown + ": "))
      << last_error_;
  EXPECT_NE(err_lines_.find(last_error_ + "; retrying\n"), std::string::npos) << err_lines_;
  EXPECT_NE(err_lines_.find("database reachable again: " + target.shown + "\n"), std::string::npos)
      << err_lines_;
}

// A ClickHouse server's outage: it stops and starts again. The password is in
// the configuration alone.
TEST_F(CollectorServiceTest, KeepsItsRowThroughALoadAnIdleWhileAndAnOutage_clickhouse) {
  testing::ClickHouseProcess server;
  VARNEL_REQUIRE_CLICKHOUSE(server.ready(), server.missing_reason());
  const std::string probe = server.NewDatabase("varnel");
  const std::string user(testing::kClickHouseUser);
  const Target target{
      server.Uri("varnel", user, UriEscaped(std::string(testing::kClickHousePassword))),
      server.Uri("varnel", user), probe, "toUnixTimestamp({})",
      std::string(testing::kClickHousePassword)};
  Check(target, [&] {
    NewFileDuring([&] { server.Pause(); },
                  [&] { ASSERT_TRUE(server.Resume()) << server.missing_reason(); });
  });
  EXPECT_TRUE(last_error_.starts_with("database unreachable: " + target.shown + ": "))
      << last_error_;
  EXPECT_NE(err_lines_.find(last_error_ + "; retrying\n"), std::string::npos) << err_lines_;
  EXPECT_NE(err_lines_.find("database reachable again: " + target.shown + "\n"), std::string::npos)
      << err_lines_;
}

}  // namespace
}  // namespace varnel
