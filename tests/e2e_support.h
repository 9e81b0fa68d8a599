// Helpers for end-to-end runs: a fresh temporary BBS directory per test, file
// verbs, and running a built program in it (optionally at a frozen time).
#ifndef TESTS_E2E_SUPPORT_H_
#define TESTS_E2E_SUPPORT_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::testing {

struct RunResult {
  int exit_code = -1;
  std::string output;  // standard output, bytes as written
};

class BbsDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Paths are relative to the temporary directory.
  std::filesystem::path Path(const std::string& relative) const;
  void Write(const std::string& relative, const std::string& bytes);
  std::optional<std::string> Read(const std::string& relative) const;
  // The file's bytes; a missing file fails the test and reads as empty.
  std::string Contents(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  // A config.tg of `length` bytes (at least 400 by default) holding the
  // menu directory at offset 242 and the log directory at offset 322.
  void WriteConfig(const std::string& menu_dir, const std::string& log_dir,
                   size_t length = 400);
  // Names of every file under the directory, with their bytes.
  std::map<std::string, std::string> Snapshot() const;

  // Runs a binary in the directory (or in `cwd` under it), as a process of
  // its own with TZ=UTC and LC_ALL=C (so the screen is code page 437). With
  // `when` (YYYY-MM-DD hh:mm:ss) the program's entry runs in this process
  // instead, on a clock stopped at that time and the host's files, with `env`
  // set for the length of the run.
  RunResult Run(const std::string& binary, const std::vector<std::string>& args,
                const std::string& when = "",
                const std::map<std::string, std::string>& env = {},
                const std::string& cwd = "") const;
  RunResult RunQuorvel(const std::vector<std::string>& args,
                       const std::string& when = "") const {
    return Run(QUORVEL_BIN, args, when);
  }

  std::filesystem::path dir_;

 private:
  RunResult RunInProcess(const std::string& binary,
                         const std::vector<std::string>& args,
                         const std::string& when,
                         const std::map<std::string, std::string>& env,
                         const std::filesystem::path& where) const;
};

// True for the programs this build makes (QUORVEL_BIN, QVSET_BIN).
bool IsBuiltProgram(const std::string& binary);

// True where the built programs run under an emulator (a cross build for
// another CPU, tests under qemu).
bool UnderEmulator();

// The words that start `binary` with `args`. A built program is started
// through the words of QUORVEL_E2E_WRAPPER (say, "valgrind
// --error-exitcode=99"), so that every run of it can be watched by a memory
// checker, and then through the cross build's emulator; any other binary is
// a host program and starts as it is.
std::vector<std::string> CommandLine(const std::string& binary,
                                     const std::vector<std::string>& args);
// The same as one command for /bin/sh, each word quoted.
std::string ShellCommandLine(const std::string& binary,
                             const std::vector<std::string>& args);

// Whether this process's C library can take on the C.UTF-8 locale (the C
// library of an emulated CPU of the other byte order cannot read the host's
// locale files).
bool HasUtf8Locale();

// One 30-byte totals record slot: length word 28, the key as a
// length-prefixed string, uses and minutes little-endian, spaces to fill.
std::string Slot(const std::string& key, int32_t uses, int32_t minutes);

// Code page 437 text from UTF-8 (for golden texts written readably).
std::string ToCp437(const std::string& utf8);

}  // namespace quorvel::testing

#endif  // TESTS_E2E_SUPPORT_H_
