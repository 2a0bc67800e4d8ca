// ClickHouse servers of a test's own: Debian's clickhouse-server started as a
// child process with its own config, data folder and free loopback ports,
// alone or as the shards of a cluster, and stopped by its process id.
#ifndef VARNEL_TESTS_STORE_CLICKHOUSE_PROCESS_H_
#define VARNEL_TESTS_STORE_CLICKHOUSE_PROCESS_H_

#include <sys/types.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/test_database.h"

namespace varnel::testing {

// The user that a server takes with a password, besides "default", which
// takes none; the password has a space and a % in it, as a URI must escape.
inline constexpr std::string_view kClickHouseUser = "collector";
inline constexpr std::string_view kClickHousePassword = "open 100%";

// The cluster that the shards of StartClickHouseCluster make, in every
// shard's <remote_servers>.
inline constexpr std::string_view kClickHouseCluster = "sites";

// The server goes when the thread that started it ends, as when the test
// does: a test starts, and resumes, its servers from its own thread.
class ClickHouseProcess {
 public:
  // Starts a server alone and waits until it answers; `profile` holds the
  // settings of its users, as XML ("<max_insert_block_size>100</...>"). One
  // that cannot start leaves the object not ready, saying why.
  explicit ClickHouseProcess(std::string_view profile = {});
  // Stops the server and removes its folder.
  ~ClickHouseProcess();
  ClickHouseProcess(const ClickHouseProcess&) = delete;
  ClickHouseProcess& operator=(const ClickHouseProcess&) = delete;

  bool ready() const { return pid_ > 0; }
  const std::string& missing_reason() const { return missing_reason_; }
  int http_port() const { return http_port_; }
  // The native protocol's, for clickhouse-client.
  int tcp_port() const { return tcp_port_; }

  // clickhouse://127.0.0.1:PORT/DATABASE, as `user` (none for "default"),
  // with `password` as the URI carries it.
  std::string Uri(std::string_view database, std::string_view user = {},
                  std::string_view password_in_uri = {}) const;
  // Ends the server at once, as a crash would.
  void Kill();
  // Stops the server, as an outage does, keeping its data; Resume starts it
  // again on the same ports, and is false when it cannot.
  void Pause();
  bool Resume();

  // Makes database `name`; its URI, or empty text, and a failure of the
  // test, when it cannot.
  std::string NewDatabase(std::string_view name) const;

  // Runs a statement as "default" on database `database`; the answer's
  // text, or "error: " and what the server answered.
  std::string Query(std::string_view sql, std::string_view database = "default") const;
  // Runs statements whose answers are empty; false, and a failure of the
  // test, for any other answer.
  bool Execute(std::initializer_list<std::string_view> statements,
               std::string_view database = "default") const;

 private:
  friend bool StartClickHouseCluster(std::size_t shards,
                                     std::vector<std::unique_ptr<ClickHouseProcess>>* servers,
                                     std::string* why);
  struct Shard {};
  // Not started yet: StartClickHouseCluster starts it.
  explicit ClickHouseProcess(Shard) {}
  // Starts a server on these ports; `cluster_tcp_ports` fills <remote_servers>.
  bool Start(const std::vector<int>& ports, const std::vector<int>& cluster_tcp_ports,
             std::string_view profile = {});
  // Starts the server of the folder's config and waits until it answers.
  bool Launch();
  // Ends the server, keeping its folder; Stop removes the folder too.
  void End();
  void Stop();

  std::string folder_;
  pid_t pid_ = -1;
  int http_port_ = 0;
  int tcp_port_ = 0;
  std::string missing_reason_;
};

// A loopback port that nothing listens on, as a server that is not there.
int FreeLoopbackPort();

// Starts `shards` servers, each a shard of cluster kClickHouseCluster, and
// waits until all answer; false, with `*why`, when they cannot start.
bool StartClickHouseCluster(std::size_t shards,
                            std::vector<std::unique_ptr<ClickHouseProcess>>* servers,
                            std::string* why);

}  // namespace varnel::testing

// Ends the test, skipped or failed (where CI=true), when `server` could not
// start.
#define VARNEL_REQUIRE_CLICKHOUSE(ready, why)                                \
  do {                                                                       \
    if (!(ready)) {                                                          \
      if (::varnel::testing::MissingComponentFails()) {                      \
        FAIL() << "CI=true and no ClickHouse server could start: " << (why); \
      }                                                                      \
      GTEST_SKIP() << "no ClickHouse server could start: " << (why);         \
    }                                                                        \
  } while (false)

#endif  // VARNEL_TESTS_STORE_CLICKHOUSE_PROCESS_H_
