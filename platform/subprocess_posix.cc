// fork and exec, the child's standard output on a pipe (or a pseudo-
// terminal) read to its end.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/subprocess.h"

namespace quorvel {
namespace {

// Runs are started one at a time, from any thread. A pipe or terminal made
// for one run is marked close-on-exec before another run's fork can copy
// it, so that no program holds another run's output open and delays its
// end; and no two threads fork at once, which qemu's user-mode emulator
// does not survive.
std::mutex start_mutex;

void CloseOnExec(int fd) { ::fcntl(fd, F_SETFD, FD_CLOEXEC); }

// What a child needs to start, made before the fork: after it, a child of a
// process with other threads may call nothing that takes a lock (malloc,
// setenv), or it can wait for good on a lock another thread held.
struct ChildStart {
  ChildStart(const std::vector<std::string>& argv, const std::string& dir,
             const std::map<std::string, std::string>& env)
      : cwd(dir) {
    for (const std::string& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string text = *entry;
      if (env.count(text.substr(0, text.find('='))) == 0)
        strings.push_back(text);
    }
    for (const auto& [name, value] : env) strings.push_back(name + "=" + value);
    for (const std::string& text : strings)
      envp.push_back(const_cast<char*>(text.c_str()));
    envp.push_back(nullptr);
  }

  std::string cwd;
  std::vector<char*> args;
  std::vector<std::string> strings;  // the environment's NAME=value texts
  std::vector<char*> envp;
};

[[noreturn]] void StartChild(const ChildStart& start, int out_fd) {
  if (out_fd >= 0) ::dup2(out_fd, STDOUT_FILENO);
  if (!start.cwd.empty() && ::chdir(start.cwd.c_str()) != 0) ::_exit(127);
  ::execvpe(start.args[0], start.args.data(), start.envp.data());
  ::_exit(127);
}

// Reads fd to its end: end of file on a pipe, EIO on a terminal whose other
// side has closed. With a deadline, a child still writing (or silent) when
// it passes is killed and *timed_out set.
std::string ReadAll(int fd, pid_t pid = 0, int timeout_seconds = 0,
                    bool* timed_out = nullptr) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline =
      Clock::now() + std::chrono::seconds(timeout_seconds);
  std::string bytes;
  char buf[4096];
  for (;;) {
    if (timeout_seconds > 0 && !*timed_out) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - Clock::now());
      struct pollfd wait = {fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&wait, 1, int(left.count())) == 0) {
        ::kill(pid, SIGKILL);
        *timed_out = true;
      }
    }
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n > 0)
      bytes.append(buf, size_t(n));
    else if (errno != EINTR)
      break;
  }
  return bytes;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

SubprocessResult RunSubprocess(const std::vector<std::string>& argv,
                               const std::string& cwd,
                               const std::map<std::string, std::string>& env,
                               const SubprocessOptions& options) {
  SubprocessResult result;
  if (argv.empty()) return result;
  ChildStart start(argv, cwd, env);
  std::unique_lock<std::mutex> starting(start_mutex);
  int out[2];
  if (::pipe(out) != 0) return result;
  CloseOnExec(out[0]);
  CloseOnExec(out[1]);
  // Every write of the program then meets a pipe without a reader.
  if (options.output_closed) {
    ::close(out[0]);
    out[0] = -1;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    if (out[0] >= 0) ::close(out[0]);
    ::close(out[1]);
    return result;
  }
  if (pid == 0) {
    if (out[0] >= 0) ::close(out[0]);
    StartChild(start, out[1]);
  }
  starting.unlock();
  ::close(out[1]);
  bool timed_out = false;
  if (out[0] >= 0) {
    result.output = ReadAll(out[0], pid, options.timeout_seconds, &timed_out);
    ::close(out[0]);
  }
  result.exit_code = WaitFor(pid);
  if (timed_out) result.exit_code = kTimedOut;
  return result;
}

SubprocessResult RunSubprocess(const std::vector<std::string>& argv,
                               const std::string& cwd,
                               const std::map<std::string, std::string>& env) {
  return RunSubprocess(argv, cwd, env, SubprocessOptions());
}

int RunInChildProcess(const std::function<int()>& body) {
  std::fflush(nullptr);  // nothing buffered is written twice
  pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) ::_exit(body());
  return WaitFor(pid);
}

SubprocessResult RunInTerminal(const std::vector<std::string>& argv,
                               const std::string& cwd,
                               const std::map<std::string, std::string>& env,
                               int columns, int rows) {
  SubprocessResult result;
  if (argv.empty()) return result;
  struct winsize size = {};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  int terminal = -1;
  ChildStart start(argv, cwd, env);
  std::unique_lock<std::mutex> starting(start_mutex);
  pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
  if (pid < 0) return result;
  if (pid == 0) StartChild(start, -1);
  CloseOnExec(terminal);
  starting.unlock();
  result.output = ReadAll(terminal);
  ::close(terminal);
  result.exit_code = WaitFor(pid);
  return result;
}

const int kKilledExitCode = 128 + SIGKILL;

void KillThisProcess() {
  std::raise(SIGKILL);
  std::abort();  // not reached: SIGKILL cannot be caught
}

}  // namespace quorvel
