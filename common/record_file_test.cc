// Tests for 30-byte record slots on a real file.
#include "common/record_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

namespace quorvel {
namespace {

using namespace std::string_literals;

// Checks slot counting and encoding on plain values, then reads and writes records in a real
// temporary file. The fixture opens that file on first use and keeps the one handle for the whole
// test, while Holding and FileBytes go round it with streams to set and inspect the raw bytes. A
// test can thus compare what the record functions did with what the file really holds.
TEST(RecordCount, RoundsTheSlotCountHalfToEven) {
  const struct {
    int64_t length;
    int64_t count;
  } cases[] = {
      {0, 0},  {14, 0}, {15, 0}, {16, 1}, {29, 1}, {30, 1},  {44, 1},
      {45, 2}, {46, 2}, {60, 2}, {75, 2}, {90, 3}, {105, 4}, {1500, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    EXPECT_EQ(RecordCount(c.length), c.count);
  }
}

TEST(SlotBytes, PutsALittleEndianLengthWordBeforeTheText) {
  EXPECT_EQ(SlotBytes(""), "\0\0"s);
  EXPECT_EQ(SlotBytes("abc"),
            "\x03\x00"
            "abc"s);
  // 28 is 1Ch, the longest text allowed, so the low byte comes first as 1C and the high byte is 0.
  std::string full(28, '\xff');
  EXPECT_EQ(SlotBytes(full), "\x1c\x00"s + full);
}

// The record text of a door key with both counters zero.
std::string ZeroRecordText(const std::string& key) {
  // For "ABCD" this makes 1 length byte, 4 of key, 8 zeros and 15 blanks, 28 in all. The key may
  // have at most 19 bytes, or the subtraction for the blanks would wrap round.
  std::string text(1, char(key.size()));
  text += key;
  text.append(8, '\0');
  text.append(28 - text.size(), ' ');
  return text;
}

// Each test gets a fresh directory holding one record file, opened through
// the host file layer as the programs open it.
class RecordFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // A random name keeps runs at the same time out of each other's directory.
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() /
           ("quorvel-record-test-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
    path_ = (dir_ / "quorvel.dax").string();
  }
  void TearDown() override {
    // Closed before the directory goes, since Windows may refuse to delete an open file.
    if (file_) {
      EXPECT_TRUE(file_->Close().ok());
    }
    file_.reset();
    std::filesystem::remove_all(dir_);
  }

  // Puts bytes in the file as its whole content, then opens it.
  File& Holding(const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so its bytes are in the file
    // before anything reads them. A later call in the same test truncates and refills the file
    // while the handle stays open.
    std::ofstream(path_, std::ios::binary) << bytes;
    return Opened();
  }
  File& Opened() {
    if (!file_) {
      OpenMode mode = std::filesystem::exists(path_) ? OpenMode::kByteAccess
                                                     : OpenMode::kCreate;
      // The file layer object is gone after this statement; the File is used on without it.
      Status status = MakeHostFs()->Open(path_, mode, &file_);
      EXPECT_TRUE(status.ok()) << status.message();
      if (!file_) std::abort();  // nothing to test on
    }
    return *file_;
  }
  std::string FileBytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string Read(int64_t n) {
    // Preset so that an empty result proves the read stored one.
    std::string text = "untouched";
    Status status = ReadRecord(Opened(), "quorvel.dax", n, &text);
    EXPECT_TRUE(status.ok()) << status.message();
    return text;
  }

 private:
  std::filesystem::path dir_;
  std::string path_;
  std::unique_ptr<File> file_;
};

TEST_F(RecordFileTest, WrittenRecordHasItsExactBytes) {
  ASSERT_TRUE(WriteRecord(Opened(), 1, ZeroRecordText("ABCD")).ok());
  EXPECT_EQ(FileBytes(),
            "\x1c\x00\x04"
            "ABCD"s +
                std::string(8, '\0') + std::string(15, ' '));
}

TEST_F(RecordFileTest, WriteGoesToTheRecordsSlotAndReachesTheFileAtOnce) {
  File& file = Holding(std::string(60, 'z'));
  std::string text = ZeroRecordText("LORD");
  text[5] = '\xd2';  // cumulative uses 1234: D2 04 00 00
  text[6] = '\x04';
  ASSERT_TRUE(WriteRecord(file, 2, text).ok());
  int64_t length = 0;
  ASSERT_TRUE(file.Length(&length).ok());
  EXPECT_EQ(length, 60);
  EXPECT_EQ(FileBytes(), std::string(30, 'z') + SlotBytes(text));

  // Record 4 starts at byte 90, past the 60 bytes held, so the write lengthens the file to 120.
  // The bytes of record 3 in between are not checked.
  ASSERT_TRUE(WriteRecord(file, 4, text).ok());
  ASSERT_TRUE(file.Length(&length).ok());
  EXPECT_EQ(length, 120);
  EXPECT_EQ(FileBytes().substr(90), SlotBytes(text));
}

// Two length bytes and five of text replace 7 of the 60, leaving 53 as they were, the rest of slot
// 1 among them.
TEST_F(RecordFileTest, ShortTextWritesOnlyItsOwnBytes) {
  File& file = Holding(std::string(60, 'z'));
  ASSERT_TRUE(WriteRecord(file, 1, "abcde").ok());
  EXPECT_EQ(FileBytes(),
            "\x05\x00"
            "abcde"s +
                std::string(53, 'z'));
}

TEST_F(RecordFileTest, RecordReadAndWrittenAgainKeepsEveryByte) {
  // Counter bytes that look like line ends, NUL, 1Ah and high bytes.
  std::string text =
      "\x03"
      "TW2"
      "\x0d\x0a\x1a\x00"
      "\xff\xfe\x80\x20"s;
  text.append(28 - text.size(), ' ');
  std::string bytes = SlotBytes(ZeroRecordText("A")) + SlotBytes(text);
  File& file = Holding(bytes);
  std::string read = Read(2);
  EXPECT_EQ(read, text);
  ASSERT_TRUE(WriteRecord(file, 2, read).ok());
  EXPECT_EQ(FileBytes(), bytes);
}

TEST_F(RecordFileTest, SlotWhollyBeyondTheEndIsAnEmptyText) {
  Holding(SlotBytes(ZeroRecordText("A")));
  EXPECT_EQ(Read(2), "");
  // Record 50 would start at byte 1470, far past the 30 bytes held; its length word reads as 0.
  EXPECT_EQ(Read(50), "");
}

TEST_F(RecordFileTest, EmptyFileGivesEmptyTexts) {
  Holding("");
  EXPECT_EQ(Read(1), "");
}

TEST_F(RecordFileTest, PartialSlotReadsAsIfZeroFilled) {
  std::string first = SlotBytes(ZeroRecordText("A"));
  const struct {
    const char* what;
    std::string tail;  // the bytes of record 2 that the file holds
    std::string text;
  } cases[] = {
      {"text cut short",
       "\x1c\x00\x03"
       "ABC\x07"s,
       "\x03"
       "ABC\x07"s +
           std::string(23, '\0')},
      {"length word cut short", "\x05", std::string(5, '\0')},
      {"only the length word", "\x02\x00"s, std::string(2, '\0')},
  };
  // In the second row only the low length byte exists; the high one reads as 0, so the length is 5
  // and all five text bytes are zero.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text;
    Holding(first + c.tail);
    ASSERT_TRUE(ReadRecord(Opened(), "quorvel.dax", 2, &text).ok());
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(RecordFileTest, ShortLengthWordGivesAShortText) {
  Holding(
      "\x04\x00"
      "ABCDEFGH"s +
      std::string(20, ' '));
  EXPECT_EQ(Read(1), "ABCD");
}

TEST_F(RecordFileTest, LengthWordAbove28IsCorrupt) {
  // 1Dh is 29, one too many. 1C 01 is 011Ch, or 284, whose low byte alone would pass as 28, so it
  // proves that both bytes count.
  const std::string words[] = {"\x1d\x00"s, "\x1c\x01"s, "\xff\xff"s};
  for (const std::string& word : words) {
    SCOPED_TRACE(testing::PrintToString(word));
    File& file = Holding(word + std::string(28, 'x'));
    std::string text = "untouched";
    Status status = ReadRecord(file, "quorvel.dax", 1, &text);
    EXPECT_EQ(status.code(), Status::Code::kCorrupt);
    EXPECT_NE(status.message().find("quorvel.dax"), std::string::npos)
        << status.message();
    // The caller's text survives a Corrupt result.
    EXPECT_EQ(text, "untouched");
  }
}

}  // namespace
}  // namespace quorvel
