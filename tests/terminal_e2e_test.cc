// quorvel's screen as a person sees it: on a pseudo-terminal the progress
// row is drawn live and overwritten in place; through a pipe only plain rows
// arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/subprocess.h"
#include "tests/e2e_support.h"
#include "tests/menu_bytes.h"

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

// What a terminal of `columns` cells shows after receiving `bytes`: the
// few controls the screen sends (CR, LF, cursor forward) are obeyed, any
// other escape sequence is dropped, and a UTF-8 glyph fills one cell.
std::string TerminalShows(const std::string& bytes, size_t columns) {
  std::vector<std::vector<std::string>> rows(1);
  size_t row = 0, column = 0;
  for (size_t i = 0; i < bytes.size();) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r') {
      column = 0;
      ++i;
    } else if (c == '\n') {
      if (++row == rows.size()) rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = bytes.find_first_not_of("0123456789;", i + 2);
      if (end == std::string::npos) break;
      if (bytes[end] == 'C')
        column += size_t(std::max(1, std::atoi(bytes.c_str() + i + 2)));
      i = end + 1;
    } else {
      size_t width = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      if (column >= columns) {
        column = 0;
        if (++row == rows.size()) rows.emplace_back();
      }
      std::vector<std::string>& cells = rows[row];
      if (cells.size() <= column) cells.resize(column + 1, " ");
      cells[column++] = bytes.substr(i, width);
      i += width;
    }
  }
  std::string screen;
  for (const auto& cells : rows) {
    for (const std::string& cell : cells) screen += cell;
    screen += '\n';
  }
  return screen;
}

class TerminalRun : public BbsDir {
 protected:
  void SetUp() override {
    BbsDir::SetUp();
    WriteConfig("", "LOGS\\");
    Write("LOGS/SYSOP.LOG", Log());
    Write("QUORVEL.LST", "GMQ * Galaxy Mail Quiz\r\n");
  }
};

TEST_F(TerminalRun, ProgressRowIsOverwrittenInPlaceAndEndsAsDone) {
  SubprocessResult run = RunInTerminal(
      CommandLine(QUORVEL_BIN, {"out.txt"}), dir_.string(),
      {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}, {"TERM", "xterm"}}, 100, 30);
  if (run.exit_code == -1) GTEST_SKIP() << "no pseudo-terminal on this host";
  if (!HasUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale here";
  EXPECT_EQ(run.exit_code, 0);
  // A percentage was drawn on the row while the log was read...
  const std::string& raw = run.output;
  std::string row = "analyzing sysop log file ";
  size_t start = raw.find(row);
  size_t done = raw.find("done", start);
  ASSERT_NE(done, std::string::npos) << raw;
  std::string drawn = raw.substr(start + row.size(), done - start);
  EXPECT_NE(drawn.find_first_of("123456789"), std::string::npos) << drawn;
  EXPECT_NE(drawn.find('%'), std::string::npos) << drawn;
  // ...and overwritten in place by "done": the row stayed one row. Square
  // bullets arrive as UTF-8 glyphs.
  EXPECT_EQ(TerminalShows(raw, 100),
            "\n"
            "Quorvel 1.01 Telegard 3.00+ Door Statistics\n"
            "by the Quorvel team\n"
            "\n"
            "\u25A0 doors list\n"
            "\u25A0 Initializing for first run\n"
            "\u25A0 analyzing sysop log file done\n"
            "\u25A0 copying to output file OUT.TXT\n"
            "\u25A0 complete\n"
            "\n");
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

// qvset's progress row needs 61 columns; on a terminal of 40 the live row is
// cut to the width, so redrawing it leaves nothing behind on the next row,
// and the row as it ends wraps like printed text.
TEST_F(BbsDir, NarrowTerminalGetsTheLiveRowCutToItsWidth) {
  WriteConfig("MENUS\\", "");
  for (const char* name : {"A.MNU", "AVERYLNG.MNU", "B.MNU"})
    Write(std::string("MENUS/") + name,
          MenuFileBytes(MenuRecord("Chess", "DX", "CHESS")));
  SubprocessResult run =
      RunInTerminal(CommandLine(QVSET_BIN, {}), dir_.string(),
                    {{"LC_ALL", "C.UTF-8"}, {"TERM", "xterm"}}, 40, 30);
  if (run.exit_code == -1) GTEST_SKIP() << "no pseudo-terminal on this host";
  if (!HasUtf8Locale()) GTEST_SKIP() << "no C.UTF-8 locale here";
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(TerminalShows(run.output, 40),
            "\n"
            "Qvset .098.\u00DFeta   Fast-Setup for Quorvel\n"
            " Statistics\n"
            "by the Quorvel team\n"
            "\n"
            "\u25A0 firing up\n"
            "\u25A0 creating new quorvel.lst 3 menu files \n"
            "to be scanned\n"
            "\u25A0 scanning for door commands in menu B.M\n"
            "NU\n"
            "\u25A0 done\n"
            " ---\n"
            " remember to edit quorvel.lst, the file \n"
            "created by this program is\n"
            " presented in a raw format\n"
            "\n");
}

}  // namespace
}  // namespace quorvel::testing
