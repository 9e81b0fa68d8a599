// Tests for picking door commands out of menu files made up here.
#include "setup/menu_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "tests/memory_file.h"
#include "tests/menu_bytes.h"

namespace quorvel {
namespace {

using testing::MemoryFile;

// Bytes outside the three texts show up if they are read by mistake.
std::string Record(const std::string& description, const std::string& type,
                   const std::string& data) {
  return testing::MenuRecord(description, type, data, '#');
}

std::string MenuFile(const std::string& records) {
  return testing::MenuFileBytes(records);
}

// The writer is closed before the bytes are taken, so the finished list is compared and a failure
// on closing fails the test too.
std::string Extract(const std::string& menu_bytes) {
  MemoryFile menu(menu_bytes), list;
  TextWriter writer(&list);
  EXPECT_TRUE(ExtractDoorCommands(menu, writer).ok());
  EXPECT_TRUE(writer.Close(/*sync=*/false).ok());
  return list.bytes();
}

struct LineCase {
  const char* what;
  std::string record;
  // No value means the record gives no line at all, which differs from a line with empty data or
  // description.
  std::optional<std::string> line;
};

class DoorLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(DoorLineTest, GivesTheDoorListLine) {
  EXPECT_EQ(DoorLine(GetParam().record), GetParam().line) << GetParam().what;
}

std::string WithByte(std::string record, size_t at, char value) {
  record[at] = value;
  return record;
}

// The cases pin the record's layout: length bytes at 0 for the description, 179 for the type and
// 182 for the data, whose text runs from 183 to the record's end at 234. A claimed data length of
// 200 therefore yields 51 bytes, GO and 49 fillers. A piece of 182 bytes lacks the data's length
// byte and gives no line, while one of 183 has it and gives empty data. Spaces are trimmed, tabs
// are not.
INSTANTIATE_TEST_SUITE_P(
    Records, DoorLineTest,
    ::testing::Values(
        LineCase{"trimmed", Record("  Chess Club  ", "DX", " CHESS "),
                 "CHESS * Chess Club"},
        LineCase{"other type", Record("Mail", "MR", "X"), std::nullopt},
        LineCase{"lower-case d", Record("Chess", "dX", "CHESS"), std::nullopt},
        LineCase{"empty type", Record("Chess", "", "CHESS"), std::nullopt},
        LineCase{"empty data", Record(" Chess ", "DX", ""), " * Chess"},
        LineCase{"empty description", Record("", "DX", "CHESS"), "CHESS * "},
        LineCase{"star in data", Record("Chess", "DX", "A*B"), "A*B * Chess"},
        LineCase{"data after a 3-character type", Record("Go", "DOS", "GO"),
                 "GO * Go"},
        LineCase{"data after a 1-character type", Record("Go", "D", "GO"),
                 "GO * Go"},
        LineCase{"data cut at the record's end",
                 WithByte(Record("Go", "DX", "GO"), 182, char(200)),
                 "GO" + std::string(49, '#') + " * Go"},
        LineCase{"tabs kept", Record("\tGo ", "DX", " GO\t"), "GO\t * \tGo"},
        LineCase{"piece ending before the type's length byte",
                 Record("Go", "DX", "GO").substr(0, 179), std::nullopt},
        LineCase{"piece ending before the data's length byte",
                 Record("Go", "DX", "GO").substr(0, 182), std::nullopt},
        LineCase{"piece ending in the data",
                 Record("Go", "DX", "GOLF").substr(0, 185), "GO * Go"},
        LineCase{"piece ending after the data's length byte",
                 Record("Go", "DX", "GO").substr(0, 183), " * Go"}));

TEST(DoorLineTest, LongDescriptionIsCutAtTheEndOfTheRecord) {
  std::string record = Record("", "DX", "KEY");
  // A length of 255 exceeds the 233 bytes left after the length byte, so the text runs on through
  // the type and data bytes and stops with the record. The Z in the last byte shows that it gets
  // that far.
  record[0] = char(255);
  record[233] = 'Z';
  std::optional<std::string> line = DoorLine(record);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->size(), std::string("KEY * ").size() + 233);
  EXPECT_EQ(line->substr(6), record.substr(1, 233));
}

TEST(ExtractDoorCommandsTest, WritesDoorsInFileOrderDuplicatesAndAll) {
  std::string menu = MenuFile(
      Record("Chess", "DX", "CHESS") + Record("Mail", "MR", "") +
      Record("Chess again", "D-", "CHESS") + Record("Chess", "DX", "CHESS"));
  EXPECT_EQ(Extract(menu),
            "CHESS * Chess\r\nCHESS * Chess again\r\nCHESS * Chess\r\n");
}

TEST(ExtractDoorCommandsTest, ThreeRecordsFillTwelveHundredSeventySevenBytes) {
  std::string menu = MenuFile(Record("A", "DX", "1") + Record("B", "DX", "2") +
                              Record("C", "DX", "3"));
  // 575 bytes ahead of the records plus 3 times 234 makes 1277.
  ASSERT_EQ(menu.size(), 1277u);
  EXPECT_EQ(Extract(menu), "1 * A\r\n2 * B\r\n3 * C\r\n");
}

TEST(ExtractDoorCommandsTest, RecordsStartAtOffset575) {
  // Dropping the first byte moves the record to 574, so its type is read one byte late: D is taken
  // as the length and X as the first character, which is no door.
  std::string menu = MenuFile(Record("A", "DX", "1"));
  // A door record one byte early must not be found.
  EXPECT_EQ(Extract(menu.substr(1)), "");
  EXPECT_EQ(Extract(menu), "1 * A\r\n");
}

TEST(ExtractDoorCommandsTest, FilesWithoutRecordsGiveNoLines) {
  EXPECT_EQ(Extract(""), "");
  // The bytes before the first record are skipped even when they are full of D, the letter that
  // marks a door type.
  EXPECT_EQ(Extract(std::string(575, 'D')), "");
  EXPECT_EQ(Extract(MenuFile(Record("Mail", "MR", "") + Record("X", "", ""))),
            "");
}

TEST(ExtractDoorCommandsTest, ShortLastPieceIsReadAsFarAsItGoes) {
  // The 185 bytes kept end two characters into the data, so 23 is left of 2345 although the length
  // byte still says 4.
  std::string menu = MenuFile(Record("A", "DX", "1") +
                              Record("B", "DX", "2345").substr(0, 185));
  EXPECT_EQ(Extract(menu), "1 * A\r\n23 * B\r\n");
}

TEST(ExtractDoorCommandsTest, ReadFailureIsReported) {
  MemoryFile menu(MenuFile(Record("A", "DX", "1"))), list;
  menu.fail_reads = true;
  menu.read_error = "read MAIN.MNU: I/O error";
  TextWriter writer(&list);
  Status status = ExtractDoorCommands(menu, writer);
  EXPECT_EQ(status.message(), "read MAIN.MNU: I/O error");
}

}  // namespace
}  // namespace quorvel
