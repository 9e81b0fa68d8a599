/*
 * Checks how a door line splits into key and name, and what loading a list yields: the doors kept,
 * the warnings on the screen, the error status and the refusal text. The loading tests write
 * quorvel.lst into a temporary directory, call Load, and compare the fixture's members with exact
 * expected texts. An overlong key fails the status, while a stray line feed leaves the status good
 * and sets the refusal.
 */
#include "stats/door_list.h"

#include <gtest/gtest.h>

#include "platform/screen.h"
#include "tests/temp_cwd.h"

namespace quorvel {
namespace {

struct SplitCase {
  const char* line;
  const char* key;
  const char* name;
};

// X*Y*Z shows that later stars belong to the name. The key with a tab keeps it, because only
// spaces are trimmed.
TEST(DoorLine, KeyAndNameSplitAtTheFirstStarAndAreTrimmed) {
  const SplitCase cases[] = {
      {"GAME1 * First game", "GAME1", "First game"},
      {"   GAME1   *   First game   ", "GAME1", "First game"},
      {"X*Y*Z", "X", "Y*Z"},
      {"TAB\t* Name", "TAB\t", "Name"},
      {"* No key", "", "No key"},
      {"  * No key", "", "No key"},
      {"NONAME *", "NONAME", ""},
      {"no star here", "", ""},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(DoorKey(c.line), c.key);
    EXPECT_EQ(DisplayName(c.line), c.name);
  }
}

// Load starts with an empty list and refusal, but screen_ keeps gathering output over several
// loads in one test.
class DoorListLoad : public testing::TempCwd {
 protected:
  Status Load() {
    doors_ = DoorList();
    auto fs = MakeHostFs();
    refusal_.clear();
    return LoadDoorList(*fs, screen_, &doors_, &refusal_);
  }
  DoorList doors_;
  std::string refusal_;
  RecordingScreen screen_;
};

// Adding 1000 and cutting the first digit pads the number: 7 gives D007. With equal lengths no key
// holds another, so no shared-key warning disturbs the expected output.
std::string Key(int i) { return "D" + std::to_string(1000 + i).substr(1); }

// Doors 51 to 60 give one warning with their count and the first line, not ten warnings.
TEST_F(DoorListLoad, StopsAfterFiftyDoors) {
  std::string list;
  for (int i = 1; i <= 60; ++i) list += Key(i) + " * Door\r\n";
  Write("quorvel.lst", list);
  ASSERT_TRUE(Load().ok());
  ASSERT_EQ(doors_.lines.size(), 50u);
  EXPECT_EQ(doors_.lines.front(), "D001 * Door");
  EXPECT_EQ(doors_.lines.back(), "D050 * Door");
  EXPECT_EQ(screen_.output(),
            "\xFE doors list\n"
            "\xFE warning: 10 doors from line 51 of quorvel.lst on are past "
            "the 50th and not counted\n");
}

TEST_F(DoorListLoad, LinesWithoutStarAreNoDoorsAndOnlyNonBlankOnesWarn) {
  Write("quorvel.lst",
        "A * One\r\n\r\n   \r\nstray text\r\n  B * Two  \r\n\r\n");
  ASSERT_TRUE(Load().ok());
  EXPECT_EQ(doors_.lines, (std::vector<std::string>{"A * One", "  B * Two  "}));
  EXPECT_EQ(screen_.output(),
            "\xFE doors list\n"
            "\xFE warning: line 4 of quorvel.lst holds no \"*\" and is not a "
            "door\n");
}

TEST_F(DoorListLoad, FiftyDoorsCountOnlyStarLines) {
  std::string list;
  for (int i = 1; i <= 55; ++i)
    list += "\r\nD" + std::to_string(i) + " * Door\r\n";
  Write("quorvel.lst", list);
  ASSERT_TRUE(Load().ok());
  ASSERT_EQ(doors_.lines.size(), 50u);
  EXPECT_EQ(doors_.lines.back(), "D50 * Door");
}

TEST_F(DoorListLoad, KeyOfNineteenBytesLoadsAndTwentyIsRefusedWithItsLine) {
  Write("quorvel.lst",
        "ABCDEFGHIJKLMNOPQRS * ok\r\nABCDEFGHIJKLMNOPQRST * no\r\n");
  Status status = Load();
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(),
            "quorvel !(fatal-005) : door key longer than 19 characters on line "
            "2 of quorvel.lst");
}

TEST_F(DoorListLoad, ReadsTheTextLineRules) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  };
  // The 1Ah literals are split because a following A or E would be read as part of the hex escape.
  // The length 22 is given because the string would otherwise end at the NUL. Expected: 1Ah ends
  // the list, a lone CR ends a line, a NUL is dropped, and a last line without an end still
  // counts.
  const Case cases[] = {
      {"\x1A"
       "A * B\r\n",
       {}},
      {"A * B\r\nC * D", {"A * B", "C * D"}},
      {std::string("A * B\rC\0 * D\r\n\x1A"
                   "E * F\r\n",
                   22),
       {"A * B", "C * D"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Write("quorvel.lst", c.bytes);
    ASSERT_TRUE(Load().ok());
    EXPECT_EQ(doors_.lines, c.lines);
    EXPECT_EQ(refusal_, "");
  }
}

// A line feed that no carriage return comes before is a list saved with
// other line ends: the first such line is named, wherever it lies, and the
// loading stops there, before any warning the rest of the list would give.
TEST_F(DoorListLoad, LineFeedWithoutCarriageReturnRefusesTheList) {
  struct Case {
    std::string bytes;
    int line;
    std::string screen;
  };
  std::string fifty;
  for (int i = 1; i <= 50; ++i) fifty += Key(i) + " * Door\r\n";
  const Case cases[] = {
      {"A * B\nC * D\n", 1, ""},
      {"A * B\r\nstray\r\nC * D\nE * F\r\nA * again\r\n", 3,
       "\xFE warning: line 2 of quorvel.lst holds no \"*\" and is not a "
       "door\n"},
      {"A * B\r\n\nC * D\r\n", 2, ""},  // a CR LF, then a lone LF
      {"A * B\n\rC * D\r\n", 1, ""},    // LF CR is text
      {fifty + "X * x\r\nY * y\n", 52, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    Write("quorvel.lst", c.bytes);
    // Output of earlier cases is still in screen_, so only what this load adds is compared.
    size_t start = screen_.output().size();
    ASSERT_TRUE(Load().ok());
    EXPECT_EQ(refusal_, "quorvel !(fatal-011) : line " +
                            std::to_string(c.line) +
                            " of quorvel.lst holds a line feed without a "
                            "carriage return; save the list with CR LF line "
                            "ends; nothing was done");
    EXPECT_EQ(screen_.output().substr(start), "\xFE doors list\n" + c.screen);
  }
}

}  // namespace
}  // namespace quorvel
