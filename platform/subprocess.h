// Starting another program and collecting what it writes to its standard
// output, for the tests that need a real process: exit codes, the screen on
// a pipe, the lock between two runs.
#ifndef PLATFORM_SUBPROCESS_H_
#define PLATFORM_SUBPROCESS_H_

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvel {

struct SubprocessResult {
  // The exit code; 128 + the signal number for a process killed by a signal;
  // -1 when the program could not be started at all.
  int exit_code = -1;
  std::string output;  // standard output, bytes as written
};

// Runs argv[0] (looked up on PATH when it holds no separator) with the
// arguments argv[1...], each passed as one word, in the directory `cwd`
// (this process's own when empty), with `env` set on top of this process's
// environment. Waits for it to end.
SubprocessResult RunSubprocess(const std::vector<std::string>& argv,
                               const std::string& cwd,
                               const std::map<std::string, std::string>& env);

// What else a run may ask for.
struct SubprocessOptions {
  // Ends a program still running after this many seconds (0: no limit); its
  // exit code is then kTimedOut.
  int timeout_seconds = 0;
  // Hands the program a pipe whose reading end is already closed, so every
  // write to its standard output fails; nothing is collected.
  bool output_closed = false;
};
inline constexpr int kTimedOut = 124;

SubprocessResult RunSubprocess(const std::vector<std::string>& argv,
                               const std::string& cwd,
                               const std::map<std::string, std::string>& env,
                               const SubprocessOptions& options);

// The same, with the program on a pseudo-terminal of `columns` x `rows`
// cells instead of a pipe; the output is every byte the terminal was sent.
// Gives exit code -1 and no output where the host has no pseudo-terminals.
SubprocessResult RunInTerminal(const std::vector<std::string>& argv,
                               const std::string& cwd,
                               const std::map<std::string, std::string>& env,
                               int columns, int rows);

// Runs body in a child process of this one (a copy of it, sharing nothing
// after the start) and gives the child's exit code: body's result, or 128 +
// the signal number for a child killed by a signal. Gives -1 where the host
// cannot copy a process.
int RunInChildProcess(const std::function<int()>& body);

// Ends this process at once, as a power cut would: nothing is flushed or
// closed in order. RunInChildProcess then gives kKilledExitCode.
[[noreturn]] void KillThisProcess();
extern const int kKilledExitCode;

}  // namespace quorvel

#endif  // PLATFORM_SUBPROCESS_H_
