// quorvel's screen as a person sees it: in a real terminal (tmux) the
// progress row is drawn live and overwritten in place; through a pipe only
// plain rows arrive.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e_support.h"

namespace quorvel::testing {
namespace {

// Enough log lines that the progress row shows many percentages.
std::string Log() {
  std::string log;
  for (int i = 0; i < 40; ++i) {
    log += "09:" + std::to_string(10 + i) + " caller ran GMQ\r\n";
    log += "(Spent 00:01:00)\r\n";
    log += "09:" + std::to_string(10 + i) + " caller read mail\r\n";
  }
  return log;
}

// Text as one word of a shell command.
std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool Shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// The standard output of a shell command.
std::string Capture(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  ::pclose(pipe);
  return out;
}

class TerminalRun : public BbsDir {
 protected:
  void SetUp() override {
    BbsDir::SetUp();
    WriteConfig("", "LOGS\\");
    Write("LOGS/SYSOP.LOG", Log());
    Write("QUORVEL.LST", "GMQ * Galaxy Mail Quiz\r\n");
  }

  // Runs quorvel in a detached tmux terminal of 100 x 30 cells and returns
  // the screen as the terminal shows it once the run has ended. `script`
  // between them keeps every byte sent to the terminal in raw_output_.
  std::string ScreenInTmux() {
    std::string tmux = "LANG=C.UTF-8 tmux -f /dev/null -S " +
                       Quoted(Path("tmux.sock").string());
    std::string run = Quoted(QUORVEL_BIN) + " out.txt";
    std::string inner = "cd " + Quoted(dir_.string()) +
                        " && LANG=C.UTF-8 script -qfec " + Quoted(run) + " " +
                        Quoted(dir_.string() + ".raw") + "; " + tmux +
                        " wait-for -S ran; " + tmux + " wait-for seen";
    if (!Shell(tmux + " new-session -d -x 100 -y 30 " + Quoted(inner)))
      return "tmux did not start";
    if (!Shell(tmux + " wait-for ran")) return "tmux lost the run";
    // The run has ended; the terminal may still be drawing its last bytes.
    std::string screen;
    for (int tries = 0; tries < 100; ++tries) {
      screen = Capture(tmux + " capture-pane -p");
      if (screen.find("\u25A0 complete") != std::string::npos) break;
      ::usleep(50 * 1000);
    }
    Shell(tmux + " kill-server");
    std::filesystem::path raw = dir_.string() + ".raw";
    raw_output_ = Capture("cat " + Quoted(raw.string()));
    std::filesystem::remove(raw);
    return screen;
  }

  std::string raw_output_;
};

TEST_F(TerminalRun, ProgressRowIsOverwrittenInPlaceAndEndsAsDone) {
  if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tmux";
  std::string screen = ScreenInTmux();
  // A percentage was drawn on the row while the log was read...
  std::string row = "analyzing sysop log file ";
  size_t start = raw_output_.find(row);
  size_t done = raw_output_.find("done", start);
  ASSERT_NE(done, std::string::npos) << raw_output_;
  std::string drawn = raw_output_.substr(start + row.size(), done - start);
  EXPECT_NE(drawn.find_first_of("123456789"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find('%'), std::string::npos) << drawn;
  // ...and overwritten in place by "done": the row stayed one row. Square
  // bullets arrive as UTF-8 glyphs.
  EXPECT_EQ(screen.substr(0, screen.find("\n\n\n")),
            "\n"
            "Quorvel 1.01 Telegard 3.00+ Door Statistics\n"
            "by the Quorvel team\n"
            "\n"
            "\u25A0 doors list\n"
            "\u25A0 Initializing for first run\n"
            "\u25A0 analyzing sysop log file done\n"
            "\u25A0 copying to output file OUT.TXT\n"
            "\u25A0 complete");
}

TEST_F(TerminalRun, PipeGetsPlainRowsWithoutEscapeCodes) {
  RunResult run = Run(QUORVEL_BIN, {"out.txt"}, "",
                      {{"LANG", "C.UTF-8"}, {"TERM", "xterm"}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output.find_first_of("\x1B\r"), std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("\n\xFE analyzing sysop log file done\n"),
            std::string::npos)
      << run.output;
}

}  // namespace
}  // namespace quorvel::testing
