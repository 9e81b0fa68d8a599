// Tests for text-line reading and writing and the shared text rules.
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/memory_file.h"

namespace quorvel {
namespace {

using namespace std::string_literals;

// The reader's block size: lines and line ends that straddle it must not
// notice it.
constexpr size_t kBlock = 64 * 1024;

using testing::MemoryFile;

// Every line up to the end of the file, as a program loop reads them.
std::vector<std::string> ReadAllLines(const std::string& bytes) {
  // The loop asks AtEnd() before each ReadLine(), because ReadLine() gives "" both for an empty
  // line and at the end. So "\r\n\r\n" yields two entries and an empty file yields none.
  MemoryFile file(bytes);
  TextReader reader(&file, "test.txt");
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  // A failed read also makes AtEnd() true, so without this check a broken read would look like a
  // short file.
  EXPECT_TRUE(reader.status().ok()) << reader.status().message();
  return lines;
}

// The bytes are a std::string, not a C string, so that a case can carry NUL bytes.
struct ReadCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
};

// Literals with a NUL inside need the s suffix, or the conversion to std::string would stop at the
// first NUL. A \x escape takes in every hex digit that follows, so "\x1a" and a following "b" or
// "c" must stay separate literals. In "a\n\r\rb" the LF follows no CR and is text, the CR after it
// is text too, and only the second CR ends the line: "a\n\r", then "b".
TEST(TextReader, SplitsBytesIntoLines) {
  const ReadCase cases[] = {
      {"CR LF ends a line", "one\r\ntwo\r\n", {"one", "two"}},
      {"a lone CR ends a line", "one\rtwo\r", {"one", "two"}},
      {"a lone LF stays in the line", "one\ntwo\r\n", {"one\ntwo"}},
      {"LF CR is text", "a\n\rb\r\n", {"a\n\rb"}},
      {"only the CR right after a stray LF stays", "a\n\r\rb", {"a\n\r", "b"}},
      {"an LF after a CR that stayed is text", "a\n\r\nb\r", {"a\n\r\nb"}},
      {"a stray LF may begin a line", "a\r\n\nb\r\n", {"a", "\nb"}},
      {"CR CR LF gives an empty line", "a\r\r\nb", {"a", "", "b"}},
      {"empty lines", "\r\n\r\n", {"", ""}},
      {"NUL bytes are dropped", "a\0b\r\n\0c\0\r\n"s, {"ab", "c"}},
      {"a NUL between CR and LF", "a\r\0\nb\r\n"s, {"a", "b"}},
      {"a NUL-only line is empty", "\0\r\nx"s, {"", "x"}},
      {"the file ends at its first 1Ah",
       "a\r\nb\x1a"
       "c\r\nd",
       {"a", "b"}},
      {"1Ah right after a line end",
       "a\r\n\x1a"
       "b",
       {"a"}},
      {"1Ah between CR and LF", "a\r\x1a\nb", {"a"}},
      {"1Ah as the first byte",
       "\x1a"
       "abc\r\n",
       {}},
      {"an empty file has no lines", "", {}},
      {"the last line needs no CR", "a\r\nb", {"a", "b"}},
      {"a final line end adds no line", "a\r\n", {"a"}},
      {"bytes 80h to FFh are text", "\xfe \xb3\xff\r\n", {"\xfe \xb3\xff"}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadAllLines(c.bytes), c.lines);
  }
}

TEST(TextReader, AtEndWhenTheNextByteIs1Ah) {
  MemoryFile file(
      "line\r\n\x1a"
      "after\r\n");
  TextReader reader(&file, "test.txt");
  ASSERT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), "line");
  // The text behind the 1Ah must never come out, even though the file physically goes on.
  EXPECT_TRUE(reader.AtEnd());
  // Reading at the end gives nothing and stays there.
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_TRUE(reader.AtEnd());
}

TEST(TextReader, LineLongerThanTheBufferComesWhole) {
  // With 131,089 bytes the line fills two whole blocks and ends in a third, so a single ReadLine()
  // has to carry its text across two refills.
  std::string long_line(kBlock * 2 + 17, 'x');
  EXPECT_EQ(ReadAllLines(long_line + "\r\nnext\r\n"),
            (std::vector<std::string>{long_line, "next"}));
}

// The file is 65,535 bytes of 'a' and then the tail, so the tail's first byte is the last of the
// first block and its second byte opens the next block. The reader must remember a CR or a stray
// LF across the refill.
struct BoundaryCase {
  const char* what;
  std::string tail;                      // follows kBlock - 1 bytes of 'a'
  std::vector<std::string> lines_after;  // the first line's end onwards
  std::string first_line_end;            // text the first line ends with
};

TEST(TextReader, LineEndsThatStraddleTheBufferAreKept) {
  const std::string head(kBlock - 1, 'a');
  const BoundaryCase cases[] = {
      {"CR ends one block, LF begins the next", "\r\nb\r\n", {"b"}, ""},
      {"a lone CR at the boundary", "\rb\r\n", {"b"}, ""},
      {"a NUL then LF after a boundary CR", "\r\0\nb"s, {"b"}, ""},
      {"a stray LF ends one block, CR begins the next",
       "\n\rb\r\n",
       {},
       "\n\rb"},
      {"1Ah begins the next block",
       "\r\x1a"
       "b\r\n",
       {},
       ""},
  };
  for (const BoundaryCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The first line is the head plus whatever text the tail adds to it. For "\n\rb\r\n" the LF
    // and CR are both text, so the single line is the head followed by "\n\rb". For a CR and then
    // 1Ah the head stands alone.
    std::vector<std::string> expected = {head + c.first_line_end};
    expected.insert(expected.end(), c.lines_after.begin(), c.lines_after.end());
    EXPECT_EQ(ReadAllLines(head + c.tail), expected);
  }
}

TEST(TextReader, ReadFailureEndsTheFileAndIsKept) {
  MemoryFile file("never seen\r\n");
  file.fail_reads = true;
  TextReader reader(&file, "test.txt");
  // Nothing has been read yet, so AtEnd() itself must try a read and meet the failure. The caller
  // sees what looks like an empty file, and only status() tells the two apart.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.ReadLine(), "");
  EXPECT_EQ(reader.status().code(), Status::Code::kIoError);
}

TEST(TextWriter, EndsEachLineWithCrLfAndAppendsNothing) {
  MemoryFile file;
  TextWriter writer(&file);
  writer.WriteLine("one");
  writer.WriteLine("");
  // FEh and 1Ah go out unchanged. The expected bytes also show that the writer adds no 1Ah of its
  // own at the end.
  writer.WriteLine("\xfe two\x1a");
  ASSERT_TRUE(writer.Close(/*sync=*/false).ok());
  EXPECT_EQ(file.bytes(), "one\r\n\r\n\xfe two\x1a\r\n");
  EXPECT_EQ(file.closes, 1);
  EXPECT_EQ(file.syncs, 0);
}

TEST(TextWriter, NoLinesGiveAnEmptyFile) {
  MemoryFile file;
  TextWriter writer(&file);
  // Even with nothing buffered, Close() must still honour the sync request.
  ASSERT_TRUE(writer.Close(/*sync=*/true).ok());
  EXPECT_EQ(file.bytes(), "");
  EXPECT_EQ(file.syncs, 1);
}

TEST(TextWriter, OutputLargerThanItsBufferIsWrittenInOrder) {
  MemoryFile file;
  TextWriter writer(&file);
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    // The dashes vary from 0 to 49, so line lengths differ and a flush can fall at different
    // places within a line.
    std::string line =
        "line " + std::to_string(i) + " " + std::string(i % 50, '-');
    writer.WriteLine(line);
    expected += line + "\r\n";
  }
  ASSERT_TRUE(writer.Close(/*sync=*/true).ok());
  // This guards the test itself: the text comes to 108,390 bytes, and if the loop were made much
  // smaller the order across flushes would no longer be tested.
  ASSERT_GT(expected.size(), kBlock);  // several flushes of the writer
  EXPECT_EQ(file.bytes(), expected);
}

// WriteLine() returns nothing, so Close() is the one place where a caller learns of a lost line.
// After a failed write the sync is skipped, but the file must still be closed exactly once.
TEST(TextWriter, CloseReportsAFailedWriteAndStillCloses) {
  MemoryFile file;
  file.fail_writes = true;
  TextWriter writer(&file);
  writer.WriteLine("lost");
  EXPECT_EQ(writer.Close(/*sync=*/true).code(), Status::Code::kIoError);
  EXPECT_EQ(file.closes, 1);
  EXPECT_EQ(file.syncs, 0);
}

// The write succeeds here and the close alone fails, so the result of closing has to reach the
// caller as well.
TEST(TextWriter, CloseReportsAFailedClose) {
  MemoryFile file;
  file.fail_close = true;
  TextWriter writer(&file);
  writer.WriteLine("kept?");
  EXPECT_EQ(writer.Close(/*sync=*/false).code(), Status::Code::kIoError);
}

struct TextCase {
  std::string in;
  std::string out;
};

// A tab or NUL stops the trimming, so spaces behind it stay: " \t key \t " loses just its
// outermost space at each end.
TEST(Trim, RemovesOnlySpacesAtBothEnds) {
  const TextCase cases[] = {
      {"  door key  ", "door key"},
      {"\tkey\t", "\tkey\t"},
      {" \t key \t ", "\t key \t"},
      {"    ", ""},
      {"", ""},
      {"\0 x \0"s, "\0 x \0"s},
      {"x", "x"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Trim(c.in), c.out);
  }
}

// The characters next to both letter ranges catch a bound that is off by one. Bytes from 80h up
// catch a conversion that depends on the locale or on char being signed.
TEST(UpperAscii, ChangesOnlyLowercaseAsciiLetters) {
  const TextCase cases[] = {
      {"lord of the Realm", "LORD OF THE REALM"},
      {"`az{", "`AZ{"},  // the bytes either side of a-z stay
      {"@AZ[", "@AZ["},
      {"\xe1\x81\xfe\xff\x80", "\xe1\x81\xfe\xff\x80"},
      {"a\0b"s, "A\0B"s},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(UpperAscii(c.in), c.out);
  }
}

struct FindCase {
  std::string text;
  std::string sought;
  size_t position;
};

// Counting from 1 leaves 0 free to mean absent. The match may lie inside a word, as TW does in
// "tw2", and the first one wins: "BC" in "abcabc" is at 2, not 5.
TEST(CaseBlindFind, GivesThePositionFromOneOrZero) {
  const FindCase cases[] = {
      {"12:01 caller ran Quiz", "QUIZ", 18},
      {"x (spent 01:02:03)", "(SPENT", 3},
      {"abcabc", "BC", 2},
      {"ran tw2 then", "TW", 5},
      {"Quiz", "quiz", 1},
      {"quiz", "quizzes", 0},
      {"quiz", "word", 0},
      {"\xe1x", "\xc1X", 0},  // E1h and C1h are not a case pair
      {"x\xe1", "X\xe1", 1},
      {"abc", "", 1},
      {"", "", 0},
      {"", "a", 0},
      {"a\0b"s, "\0B"s, 2},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.text + " / " + c.sought);
    EXPECT_EQ(CaseBlindFind(c.text, c.sought), c.position);
  }
}

TEST(CaseBlindEqual, IgnoresOnlyTheCaseOfAsciiLetters) {
  EXPECT_TRUE(CaseBlindEqual("lord", "LORD"));
  EXPECT_TRUE(CaseBlindEqual("", ""));
  // Unequal lengths are tried in both orders, so a comparison that runs over just one side's
  // length would be caught.
  EXPECT_FALSE(CaseBlindEqual("lord", "LORD2"));
  EXPECT_FALSE(CaseBlindEqual("LORD2", "lord"));
  EXPECT_FALSE(CaseBlindEqual("a", ""));
  EXPECT_FALSE(CaseBlindEqual("", "a"));
  EXPECT_FALSE(CaseBlindEqual("\xe1", "\xc1"));
}

struct PrefixedCase {
  const char* what;
  std::string bytes;
  size_t offset;
  std::string text;
};

// The length byte must be read as unsigned: C8h means 200 characters, while a signed char would
// make it -56. An offset at or beyond the end gives "" instead of reading outside the bytes.
TEST(ReadLengthPrefixed, TakesTheLengthByteAndCutsAtTheEnd) {
  const PrefixedCase cases[] = {
      {"at the start",
       "\x03"
       "abcdef",
       0, "abc"},
      {"at an offset",
       "xy\x02"
       "hij",
       2, "hi"},
      {"zero length",
       "\x00"
       "abc"s,
       0, ""},
      {"cut at the end",
       "\x05"
       "ab",
       0, "ab"},
      {"length byte is the last byte", "ab\x04", 2, ""},
      {"offset beyond the end", "ab", 7, ""},
      {"offset at the end", "ab", 2, ""},
      {"length bytes above 7Fh count up to 255", "\xc8" + std::string(300, 'k'),
       0, std::string(200, 'k')},
  };
  for (const PrefixedCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadLengthPrefixed(c.bytes, c.offset), c.text);
  }
}

TEST(PadRight, PadsWithSpacesAndNeverCuts) {
  EXPECT_EQ(PadRight("ab", 5), "ab   ");
  EXPECT_EQ(PadRight("", 2), "  ");
  EXPECT_EQ(PadRight("abc", 3), "abc");
  // An over-long text pushes later columns to the right rather than losing characters.
  EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
}

}  // namespace
}  // namespace quorvel
