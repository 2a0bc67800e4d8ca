// The shell command that runs the batch tool, every argument quoted and its
// streams caught in files, and the tool started in the background.
#include "batch/batch_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "billing/billing_file.h"

extern char** environ;

namespace varnel::testing {
namespace {

// Single quotes keep every character but the quote itself as it stands.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted.append("'\\''");
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

}  // namespace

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
  command +=
      " > " + (streams.stdout_to.empty() ? Quoted(out) : streams.stdout_to) + " 2> " + Quoted(err);
  if (streams.stdin_piped) {
    command = "cat " + Quoted(streams.stdin_from) + " | " + command;
  } else {
    command += " < " + Quoted(streams.stdin_from);
  }
  const int status = std::system(command.c_str());
  BatchResult result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

pid_t StartBatch(const std::string& program, const std::vector<std::string>& args,
                 const ScratchDir& dir) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, (dir / "watch.out").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, (dir / "watch.err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace varnel::testing
