// Tests for screen rows rendered in memory and for code page 437 as UTF-8.
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"

namespace quorvel {
namespace {

using namespace std::string_literals;

// Drives the in-memory screens through the Screen calls and compares the exact bytes that come
// out. The callback tests build their screen in an inner scope, because destroying it is what
// hands over a row still open; the recording tests read output() while the screen is alive. The
// last test stands apart and checks only the byte-to-glyph conversion.
TEST(RenderedScreen, ProgressRowIsHandedOverOnceAsItFinallyStands) {
  std::vector<std::string> handed;
  {
    RenderedScreen screen([&](std::string_view s) { handed.emplace_back(s); });
    screen.Write("\xfe analyzing sysop log file ");
    for (const char* percent : {"  5%", " 48%", " 96%"}) {
      // The text before it takes 27 bytes, so column 28 is the first free one and each percentage
      // lands on the one before.
      screen.MoveToColumn(28);
      screen.Write(percent);
    }
    EXPECT_TRUE(handed.empty());
    screen.MoveToColumn(28);
    // Four bytes, as wide as " 96%", so nothing of the percentage is left behind it.
    screen.WriteLine("done");
    screen.WriteLine("\xfe complete");
  }
  EXPECT_EQ(handed,
            (std::vector<std::string>{"\xfe analyzing sysop log file done\n",
                                      "\xfe complete\n"}));
}

TEST(RenderedScreen, RowLeftOpenIsHandedOverWithoutLineEnd) {
  std::string out;
  {
    RenderedScreen screen([&](std::string_view s) { out += s; });
    screen.WriteLine("first");
    screen.Write("tail");
  }
  EXPECT_EQ(out, "first\ntail");
}

TEST(RecordingScreen, ShorterOverwriteKeepsTheRestOfTheRow) {
  RecordingScreen screen;
  screen.Write("\xfe reading menus: 100%");
  // Column 18 holds the "1" of "100%"; only that byte changes, which gives "500%".
  screen.MoveToColumn(18);
  screen.WriteLine("5");
  EXPECT_EQ(screen.output(), "\xfe reading menus: 500%\n");
}

TEST(RecordingScreen, MovingPastTheRowsEndFillsWithSpaces) {
  RecordingScreen screen;
  screen.Write("ab");
  // "ab" fills columns 1 and 2, so columns 3 to 5 become spaces before the "c".
  screen.MoveToColumn(6);
  screen.WriteLine("c");
  // Columns count afresh after a line end: two spaces, then "d".
  screen.MoveToColumn(3);
  screen.WriteLine("d");
  EXPECT_EQ(screen.output(), "ab   c\n  d\n");
}

TEST(RecordingScreen, MoveToColumnOneOverwritesFromTheStart) {
  RecordingScreen screen;
  screen.Write("old text");
  screen.MoveToColumn(1);
  screen.WriteLine("new");
  EXPECT_EQ(screen.output(), "new text\n");
}

TEST(RecordingScreen, FinishRowEndsOnlyARowWithSomethingOnIt) {
  const struct {
    const char* what;
    void (*show)(Screen&);
    std::string output;
  } cases[] = {
      {"nothing shown", [](Screen&) {}, ""},
      {"an open row",
       [](Screen& s) { s.Write("\xfe analyzing sysop log file "); },
       "\xfe analyzing sysop log file\n"},
      {"a row already ended", [](Screen& s) { s.WriteLine("line"); }, "line\n"},
      {"an empty line already ended", [](Screen& s) { s.WriteLine(""); }, "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingScreen screen;
    c.show(screen);
    screen.FinishRow();
    screen.FinishRow();  // a second call finds the row empty
    // Shows that the next text starts a row of its own, with no blank line added by either
    // FinishRow call.
    screen.WriteLine("quorvel !(fatal-01)");
    EXPECT_EQ(screen.output(), c.output + "quorvel !(fatal-01)\n");
  }
}

TEST(Cp437ToUtf8, GivesTheGlyphOfEachByte) {
  const struct {
    // A std::string, not a char pointer, so that the "\0"s case keeps its single NUL byte.
    std::string cp437;
    std::string utf8;
  } cases[] = {
      {"\xfe", "\u25a0"},  // black square, the progress mark
      {"\xb3", "\u2502"}, {"\xc4", "\u2500"},
      {"\xda", "\u250c"}, {"\xd9", "\u2518"},
      {"\xe1", "\u00df"}, {"\x80", "\u00c7"},
      {"\xff", "\u00a0"}, {"\xb0", "\u2591"},
      {"\xf9", "\u2219"}, {"Az 09~\x7f\r\n\x1a", "Az 09~\x7f\r\n\x1a"},
      {"\0"s, "\0"s},     {"\xfe complete \xb3", "\u25a0 complete \u2502"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.cp437));
    EXPECT_EQ(Cp437ToUtf8(c.cp437), c.utf8);
  }
}

}  // namespace
}  // namespace quorvel
