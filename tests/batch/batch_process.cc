// The shell command that runs the batch tool, every argument quoted and its
// streams caught in files, and the spawn of one that runs in the background.
#include "batch/batch_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>

#include "billing/billing_file.h"

// POSIX leaves the declaration to the program. StartBatch hands it to the child, so variables set
// with setenv, such as HOME, reach the tool.
extern char** environ;

namespace varnel::testing {
namespace {

// Single quotes keep every character but the quote itself as it stands.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
      // added and the string opened again: it's becomes 'it'\''s'.
      quoted.append("'\\''");
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

}  // namespace

// Standard input keeps its default, /dev/null, so the tool can't wait on the terminal of the test
// run.
BatchResult RunBatch(const std::string& program, const std::vector<std::string>& args,
                     const ScratchDir& dir, const std::string& redirect) {
  BatchStreams streams;
  streams.stdout_to = redirect;
  return RunBatch(program, args, dir, streams);
}

BatchResult RunBatch(const std::string& program, const std::vector<std::string>& args,
                     const ScratchDir& dir, const BatchStreams& streams) {
  std::string command = Quoted(program);
  for (const std::string& arg : args) command.append(" ").append(Quoted(arg));
  const std::string out = dir / "stdout";
  const std::string err = dir / "stderr";
  // stdout_to goes in unquoted, so the caller has to give a valid shell word. When it is set, the
  // file behind result.out isn't written by this run.
  command +=
      " > " + (streams.stdout_to.empty() ? Quoted(out) : streams.stdout_to) + " 2> " + Quoted(err);
  if (streams.stdin_piped) {
    // A pipeline's status is that of its last command, so the exit status is still the tool's and
    // not cat's.
    command = "cat " + Quoted(streams.stdin_from) + " | " + command;
  } else {
    command += " < " + Quoted(streams.stdin_from);
  }
  const int status = std::system(command.c_str());
  BatchResult result;
  // exit_status stays -1 when the shell itself didn't exit normally.
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

pid_t StartBatch(const std::string& program, const std::vector<std::string>& args,
                 const std::string& out, const std::string& err) {
  // argv takes pointers into these strings, so the vector must be complete first and outlive the
  // spawn: growing it could move them.
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  // posix_spawn doesn't search PATH, so `program` has to be a path. On failure the pid is
  // unspecified and is set back to -1.
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitBatch(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= until) {
      kill(pid, SIGKILL);
      // After SIGKILL the process still has to be waited for, or it would stay as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // The shell's convention: a process ended by SIGTERM, 15, gives 143.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace varnel::testing
