// Runs a command beside a ClickHouse server of its own, as the tests start
// theirs: with_clickhouse COMMAND [ARGS...]. The command finds the server's
// ports in VARNEL_CLICKHOUSE_HTTP_PORT and VARNEL_CLICKHOUSE_TCP_PORT; the
// server is stopped when it ends, and its status is the program's.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/clickhouse_process.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: with_clickhouse COMMAND [ARGS...]\n");
    return 2;
  }
  const varnel::testing::ClickHouseProcess server;
  if (!server.ready()) {
    std::fprintf(stderr, "with_clickhouse: %s\n", server.missing_reason().c_str());
    return 1;
  }
  setenv("VARNEL_CLICKHOUSE_HTTP_PORT", std::to_string(server.http_port()).c_str(), 1);
  setenv("VARNEL_CLICKHOUSE_TCP_PORT", std::to_string(server.tcp_port()).c_str(), 1);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
