#include "stats/log_analysis.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>

#include "platform/screen.h"
#include "tests/memory_fs.h"
#include "tests/temp_cwd.h"

namespace quorvel {
namespace {

using Keys = std::vector<std::string>;

}  // namespace

// Test names and messages name a body as the setting does.
void PrintTo(ScanBody body, std::ostream* out) {
  *out << DoorKeyMatcher::BodyName(body);
}

namespace {

// Every screen call in order, so that two runs can be compared call by call.
struct SpyScreen : Screen {
  void Write(std::string_view text) override {
    writes += std::string(text) + "|";
  }
  void WriteLine(std::string_view text) override {
    writes += std::string(text) + "\n";
  }
  void MoveToColumn(int column) override {
    writes += "@" + std::to_string(column);
  }
  void FinishRow() override {}
  std::string writes;
};

class LogAnalysisTest : public testing::TempCwd {
 protected:
  std::vector<DoorUse> Analyze(const std::string& log, const Keys& keys) {
    Write("sysop.log", log);
    auto fs = MakeHostFs();
    std::vector<DoorUse> uses;
    EXPECT_TRUE(AnalyzeLog(*fs, screen_, "sysop.log", keys, &uses).ok());
    return uses;
  }
  RecordingScreen screen_;
};

TEST_F(LogAnalysisTest, CountsTheWorkedExample) {
  auto uses = Analyze(
      "12:01 caller ran Quiz\r\nx (spent 01:02:03)\r\n12:40 caller logged "
      "off\r\n",
      {"QUIZ", "WORD"});
  EXPECT_EQ(uses[0].uses, 1);
  EXPECT_EQ(uses[0].time, 10203);
  EXPECT_EQ(uses[1].uses, 0);
  EXPECT_EQ(uses[1].time, 0);
  EXPECT_EQ(screen_.output(), "\xFE analyzing sysop log file done\n");
}

TEST_F(LogAnalysisTest, EachMatchingDoorTakesTheNextLineAsItsFollowUp) {
  auto uses = Analyze(
      "ran tw2\r\n(Spent 00:00:10)\r\n(Spent 00:00:20)\r\nran TW\r\n"
      "(spent 00:01:00)\r\n",
      {"TW", "TW2"});
  EXPECT_EQ(uses[0].uses, 2);
  EXPECT_EQ(uses[0].time, 10 + 100);
  EXPECT_EQ(uses[1].uses, 1);
  EXPECT_EQ(uses[1].time, 20);
}

TEST_F(LogAnalysisTest, FollowUpLinesAreNeverTestedThemselves) {
  auto uses = Analyze("ran A\r\nran B (spent 00:00:05)\r\n", {"A", "B"});
  EXPECT_EQ(uses[0].uses, 1);
  EXPECT_EQ(uses[0].time, 5);
  EXPECT_EQ(uses[1].uses, 0);
}

TEST_F(LogAnalysisTest, EmptyKeyMatchesEveryNonEmptyTestedLine) {
  auto uses = Analyze("one\r\n\r\n\r\ntwo\r\n", {""});
  // "one" takes the first empty line; the second empty line matches nothing.
  EXPECT_EQ(uses[0].uses, 2);
}

TEST_F(LogAnalysisTest, LastLineNamingADoorCountsWithoutTime) {
  auto uses = Analyze("ran A\r\n(spent 00:00:05)\r\nran A", {"A"});
  EXPECT_EQ(uses[0].uses, 2);
  EXPECT_EQ(uses[0].time, 5);
}

TEST_F(LogAnalysisTest, LogStartingWithEofCountsNothing) {
  auto uses = Analyze(
      "\x1A"
      "ran A\r\n(spent 00:00:05)\r\n",
      {"A"});
  EXPECT_EQ(uses[0].uses, 0);
  EXPECT_EQ(screen_.output(), "\xFE analyzing sysop log file done\n");
}

TEST_F(LogAnalysisTest, HighBytesMatchOnlyExactly) {
  auto uses =
      Analyze("ran \x82t\xE9\r\n\r\nran \x82T\xE9\r\n\r\n", {"\x82t\xE9"});
  EXPECT_EQ(uses[0].uses, 2);
  uses = Analyze("ran \x90T\r\n\r\n", {"\x82T"});
  EXPECT_EQ(uses[0].uses, 0);
}

TEST(TimeValue, ComesFromTheEightCharactersAfterSpent) {
  struct Case {
    const char* follow_up;
    int32_t value;
  };
  const Case cases[] = {
      {"x (spent 01:02:03)", 10203},
      {"(SPENT 00:12:30)", 1230},
      {"(SPENT 00:00:30)", 30},
      {"ABCDEF12:34:56", 123456},  // no "(SPENT": positions 7 to 14
      {"ABCDEF 1: 2: 3", 123},     // spaces inside are skipped
      {"(spent", 0},               // ends before the field
      {"(spent 00:0", 0},          // "000" then nothing
      {"(spent 12:3", 123},
      {"(spent -0:00:05", -5},
      {"(spent 1.:50:00", 2},  // "1.5000" rounds half to even
      {"(spent 2.:50:00", 2},
      {"(spent 9E:99:99", 2147483647},             // saturates
      {"(spend 00:00:10) (spent 00:01:00)", 100},  // the first "(SPENT"
      {"(spenT 00:00:10) (spent 00:01:00)", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.follow_up);
    EXPECT_EQ(AddTimeValue(0, c.follow_up), c.value);
  }
  EXPECT_EQ(AddTimeValue(2147483600, "(spent 00:01:00)"), 2147483647);
}

TEST(Progress, IsRoundedHalfToEvenAndCapped) {
  EXPECT_EQ(ProgressPercent(2400, 2500), 96);
  EXPECT_EQ(ProgressPercent(1, 200), 0);  // 0.5
  EXPECT_EQ(ProgressPercent(3, 200), 2);  // 1.5
  EXPECT_EQ(ProgressPercent(5, 8), 62);   // 62.5
  // Lengths beyond 2 GiB and beyond what a 64-bit product could hold.
  EXPECT_EQ(ProgressPercent(int64_t(3) << 31, int64_t(4) << 31), 75);
  EXPECT_EQ(ProgressPercent(INT64_MAX / 2, INT64_MAX), 50);
  EXPECT_EQ(ProgressPercent(INT64_MAX - 1, INT64_MAX), 100);
  // Halves of a length near 2^62 go to the even neighbour, exactly.
  const int64_t unit = int64_t(1) << 54;
  EXPECT_EQ(ProgressPercent(unit, 200 * unit), 0);      // 0.5
  EXPECT_EQ(ProgressPercent(3 * unit, 200 * unit), 2);  // 1.5
  EXPECT_EQ(ProgressPercent(3 * unit + 1, 200 * unit), 2);
  EXPECT_EQ(ProgressPercent(unit + 1, 200 * unit), 1);
  EXPECT_EQ(ProgressPercent(100, 1), 999);
}

TEST_F(LogAnalysisTest, ProgressRowShowsEachNewPercentageLive) {
  std::string log;
  for (int i = 0; i < 50; ++i) log += std::string(48, 'x') + "\r\n";
  Write("sysop.log", log);
  auto fs = MakeHostFs();
  std::vector<DoorUse> uses;
  SpyScreen spy;
  ASSERT_TRUE(AnalyzeLog(*fs, spy, "sysop.log", {"NOPE"}, &uses).ok());
  EXPECT_EQ(spy.writes.substr(0, 39),
            "\xFE analyzing sysop log file |@28  2%|@28");
  // The last percentage shown is 96; "done" then takes its place.
  EXPECT_NE(spy.writes.find("@28 96%|@28done\n"), std::string::npos);
}

// Logs and door lists built from pieces that meet the rules' corners: keys
// that overlap, share prefixes, differ in case or hold bytes 80h to FFh, empty
// keys, NUL and 1Ah bytes, lone LF and CR, LF CR inside a line, "(SPENT"
// fields cut short, and lines far longer than the read size.
class RandomLog {
 public:
  explicit RandomLog(uint32_t seed) : random_(seed) {}

  int Below(int n) { return int(random_() % uint32_t(n)); }

  std::string Key() {
    static const char* const kKeys[] = {
        "",    "TW", "TW2",       "tw2",   "A",     "AB",
        "ABA", "BA", "\x82T\xE9", "\x82t", "SPENT", "(S",
        "\n",  "1:", "\n\rX",     "zz",    "Zz9",   "w\r"};
    if (Below(3) > 0) return kKeys[Below(18)];
    std::string key;
    for (int n = 1 + Below(19); n > 0; --n) key += "ABtw2(\x82"[Below(7)];
    return key;
  }

  Keys DoorKeys() {
    Keys keys;
    for (int n = Below(51); n > 0; --n) keys.push_back(Key());
    return keys;
  }

  std::string Piece() {
    static const char* const kPieces[] = {
        "ran ",     "Tw2",       "tW",        "aba",  "b",        " ",
        "(spent ",  "(SPENT",    "01:02:03",  "00:0", "1.:50:00", "9E:99:99",
        "-0:00:05", "\r\n",      "\r\n",      "\r",   "\n",       "\n\r",
        "\r\r",     "\x82T\xE9", "\x82t\xC9", "\xFF", "zZ9",      "12:34:56",
        "4d:01:02", " 1: 2: 3"};
    int pick = Below(42);
    if (pick < 26) return kPieces[pick];
    if (pick < 36) return Key();
    if (pick < 39) return std::string(1, '\0');
    if (pick < 40) return std::string(size_t(Below(3000)), "xa"[Below(2)]);
    if (pick < 41 && Below(8) == 0) return "\x1A";
    return std::string(1, char(Below(256)));
  }

  std::string Log() {
    std::string log;
    for (int n = Below(300); n > 0; --n) log += Piece();
    return log.empty() ? "x" : log;
  }

 private:
  std::mt19937 random_;
};

// The comparisons read thousands of logs, many a byte at a time: from
// memory, so that they take seconds under an emulator too. The host's own
// reading is the other tests'.
class ScanComparison : public LogAnalysisTest {
 protected:
  struct Run {
    std::vector<DoorUse> uses;
    std::string screen;
  };

  void Write(const std::string& name, const std::string& bytes) {
    fs_.Put(name, bytes);
  }

  Run Plainly(const Keys& keys) {
    Run run;
    SpyScreen spy;
    EXPECT_TRUE(AnalyzeLogPlainly(fs_, spy, "sysop.log", keys, &run.uses).ok());
    run.screen = spy.writes;
    return run;
  }

  Run Fast(const Keys& keys, const LogScanOptions& options) {
    Run run;
    SpyScreen spy;
    EXPECT_TRUE(
        AnalyzeLogWith(fs_, spy, "sysop.log", keys, options, &run.uses).ok());
    run.screen = spy.writes;
    return run;
  }

  testing::MemoryFs fs_;

  static void ExpectSame(const Run& plain, const Run& fast) {
    ASSERT_EQ(plain.uses.size(), fast.uses.size());
    for (size_t i = 0; i < plain.uses.size(); ++i) {
      EXPECT_EQ(plain.uses[i].uses, fast.uses[i].uses) << "door " << i;
      EXPECT_EQ(plain.uses[i].time, fast.uses[i].time) << "door " << i;
      EXPECT_EQ(plain.uses[i].limit, fast.uses[i].limit) << "door " << i;
    }
    EXPECT_EQ(plain.screen, fast.screen);
  }
};

// Each filter body this build holds, where the CPU runs it.
class FastScanTest : public ScanComparison,
                     public ::testing::WithParamInterface<ScanBody> {
 protected:
  void SetUp() override {
    ScanComparison::SetUp();
    if (!DoorKeyMatcher::Runs(GetParam()))
      GTEST_SKIP() << "this CPU lacks what the "
                   << DoorKeyMatcher::BodyName(GetParam()) << " body needs";
    // The body asked for must be the one that runs, or the comparison
    // proves nothing about it.
    ASSERT_EQ(DoorKeyMatcher({"A"}, GetParam()).body(), GetParam());
  }
};

TEST_P(FastScanTest, GivesWhatThePlainReadingGivesOnRandomLogs) {
  const size_t kReadSizes[] = {1, 2, 7, 33, 64, 200, 4096, 256 * 1024};
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    RandomLog random(seed);
    Keys keys = random.DoorKeys();
    Write("sysop.log", random.Log());
    LogScanOptions options;
    options.body = GetParam();
    options.read_size = kReadSizes[random.Below(8)];
    SCOPED_TRACE("seed " + std::to_string(seed) + " read size " +
                 std::to_string(options.read_size));
    ExpectSame(Plainly(keys), Fast(keys, options));
    if (HasFailure()) return;
  }
}

// A scan that starts at a byte inside the log counts what the plain reading
// counts of the log from there (an LF there going with a CR before it), and
// takes the fingerprint of exactly the bytes it read, up to the first 1Ah
// and without the NULs that end them. 500 logs, a third of those of the
// comparison from the start, to keep the suite short under wine.
TEST_P(FastScanTest, FromAnOffsetGivesWhatThePlainReadingGivesOfTheRest) {
  const size_t kReadSizes[] = {1, 2, 7, 33, 64, 200, 4096, 256 * 1024};
  for (uint32_t seed = 1; seed <= 500; ++seed) {
    RandomLog random(seed);
    Keys keys = random.DoorKeys();
    const std::string log = random.Log();
    const size_t start = size_t(random.Below(int(log.size()) + 1));
    const bool after_cr = start > 0 && log[start - 1] == '\r';
    std::string rest = log.substr(start);
    const bool lf_dropped = after_cr && !rest.empty() && rest[0] == '\n';
    if (lf_dropped) rest.erase(0, 1);
    LogScanOptions options;
    options.body = GetParam();
    options.read_size = kReadSizes[random.Below(8)];
    SCOPED_TRACE("seed " + std::to_string(seed) + " start " +
                 std::to_string(start) + " read size " +
                 std::to_string(options.read_size));
    Write("sysop.log", rest.empty() ? std::string() : rest);
    Run plain = Plainly(keys);
    Write("sysop.log", log);
    Run fast;
    SpyScreen spy;
    LogSpan span;
    span.start = int64_t(start);
    span.after_cr = after_cr;
    span.take_fingerprint = true;
    span.fingerprint = 12345;
    ASSERT_TRUE(
        AnalyzeLogWith(fs_, spy, "sysop.log", keys, options, &fast.uses, &span)
            .ok());
    fast.screen = spy.writes;
    if (lf_dropped) fast.screen = plain.screen;  // its length differs by one
    ExpectSame(plain, fast);
    const size_t eof = log.find('\x1a', start);
    size_t end = eof == std::string::npos ? log.size() : eof;
    // NULs at the very end may be a write in progress: left out.
    while (end > start && log[end - 1] == '\0') --end;
    EXPECT_EQ(span.end, int64_t(end));
    EXPECT_EQ(span.fingerprint,
              Fingerprint(12345, log.data() + start, end - start));
    if (HasFailure()) return;
  }
}

// A start right after a CR whose LF came later: the LF ends that line, and
// is no text of the first line read; a start after a CR LF reads on.
TEST_P(FastScanTest, AStartAfterACrTakesTheLfWithIt) {
  Write("sysop.log", "a\r\nran X\r\n(spent 00:00:07)\r\n");
  for (bool after_cr : {true, false}) {
    SCOPED_TRACE(after_cr);
    SpyScreen spy;
    std::vector<DoorUse> uses;
    LogSpan span;
    span.start = after_cr ? 2 : 3;
    span.after_cr = after_cr;
    ASSERT_TRUE(AnalyzeLogWith(fs_, spy, "sysop.log", {"\n", "x"},
                               {7, GetParam()}, &uses, &span)
                    .ok());
    EXPECT_EQ(uses[0].uses, 0);
    EXPECT_EQ(uses[1].uses, 1);
    EXPECT_EQ(uses[1].time, 7);
  }
}

TEST_P(FastScanTest, LongLinesGiveWhatThePlainReadingGives) {
  struct Case {
    const char* name;
    std::string log;
  };
  std::string spaces(5000, ' ');
  const Case cases[] = {
      {"key at the very end of a long line",
       spaces + "tw2\r\n(spent 00:00:07)"},
      {"time field far along a long follow-up line",
       "ran TW\r\n" + spaces + "(spent 00:01:02)" + spaces + "\r\nTW"},
      {"long follow-up line without (SPENT",
       "ran TW\r\nABCDEF12:34:56" + spaces + "\r\n"},
      {"LF CR inside a long line", spaces + "\n\r" + spaces + "TW\r\nx"},
      {"NULs inside a long line",
       spaces + std::string(3000, '\0') + "T" + std::string(9, '\0') + "W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("sysop.log", c.log);
    Run plain = Plainly({"TW", "tw2", "", "\x82"});
    for (size_t read_size : {1, 13, 64, 1000}) {
      SCOPED_TRACE(read_size);
      ExpectSame(plain,
                 Fast({"TW", "tw2", "", "\x82"}, {read_size, GetParam()}));
    }
  }
}

// The time stops at a limit of a long, and the door keeps the note that it
// reached one even when later uses take the time back; one short of the
// limit is no note.
TEST_P(FastScanTest, TimeAtALimitIsNotedOnce) {
  const struct {
    const char* what;
    std::string times;  // the follow-up lines' fields, one use each
    int32_t time, limit;
  } cases[] = {
      {"one short", "21:47:E6 48:36:46", 2147483646, 0},
      {"at the limit", "21:47:E6 48:36:47", INT32_MAX, INT32_MAX},
      {"past it and back", "21:47:E6 99:99:99 -9:99:99", INT32_MAX - 99999,
       INT32_MAX},
      {"past the negative limit and back", "-9:99:E9 00:00:05", INT32_MIN + 5,
       INT32_MIN},
      {"the positive limit, then the negative", "21:47:E6 48:36:47 -9:99:E9",
       INT32_MIN, INT32_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string log;
    std::istringstream times(c.times);
    for (std::string field; times >> field;)
      log += "ran A\r\n(spent " + field + ")\r\n";
    Write("sysop.log", log);
    Run plain = Plainly({"A"});
    ASSERT_EQ(plain.uses.size(), 1u);
    EXPECT_EQ(plain.uses[0].time, c.time);
    EXPECT_EQ(plain.uses[0].limit, c.limit);
    ExpectSame(plain, Fast({"A"}, {4096, GetParam()}));
  }
}

// Keys whose bytes at each place are many and far apart (and too many
// pairs of first bytes to compare as pairs), so that a body that tests
// ranges of bytes must cover them with fewer ranges than there are gaps;
// every key is still found, and its neighbours in the byte order are not
// taken for it.
TEST_P(FastScanTest, KeysOfManyFarApartBytesAreAllFound) {
  const std::string bytes = "AFKPUZ05!&+/";
  const size_t n = bytes.size();
  Keys keys;
  for (size_t step = 1; step <= 3; ++step)
    for (size_t i = 0; i < n; ++i)
      keys.push_back(
          {bytes[i], bytes[(i + step) % n], bytes[(i + 2 * step) % n]});
  std::string log;
  for (size_t i = 0; i < keys.size(); ++i) {
    std::string near = keys[i];
    for (char& c : near) c = char(c + 1);
    log +=
        "ran " + near + "\r\n(spent 00:00:0" + std::to_string(i % 10) + ")\r\n";
    log += "ran " + keys[(i * 5) % keys.size()] + "\r\n(spent 00:01:0" +
           std::to_string(i % 10) + ")\r\n";
  }
  Write("sysop.log", log);
  Run plain = Plainly(keys);
  for (const DoorUse& use : plain.uses) EXPECT_EQ(use.uses, 1);
  ExpectSame(plain, Fast(keys, {4096, GetParam()}));
}

// A door list may hold 64 keys, the most there are: every one is found.
TEST_P(FastScanTest, EachOfSixtyFourKeysIsFound) {
  Keys keys;
  std::string log;
  for (int i = 0; i < 64; ++i) {
    char key[8];
    std::snprintf(key, sizeof key, "gam%02d", i);
    keys.push_back(key);
  }
  for (int i = 63; i >= 0; --i)
    log += "ran " + keys[size_t(i)] + "\r\n(spent 00:01:00)\r\n";
  Write("sysop.log", log);
  Run plain = Plainly(keys);
  for (const DoorUse& use : plain.uses) EXPECT_EQ(use.uses, 1);
  ExpectSame(plain, Fast(keys, {4096, GetParam()}));
}

// Door lists of short keys (one to four bytes, in any case) taken from
// everyday words, over logs of those words: most positions start some key's
// first letters, and many a whole key (beTWeen, BREak, downLOaD).
class WordLog {
 public:
  explicit WordLog(uint32_t seed) : random_(seed) {}

  int Below(int n) { return int(random_() % uint32_t(n)); }

  std::string Word() {
    static const char* const kWords[] = {
        "between", "break",  "download", "the",     "network", "two",
        "lord",    "load",   "explode",  "melody",  "avoid",   "feature",
        "usual",   "office", "capital",  "dark",    "mood",    "twelve",
        "breath",  "lodge",  "of",       "and",     "a",       "is",
        "teos",    "ooii",   "sre",      "misread", "lore",    "bread"};
    return kWords[Below(30)];
  }

  std::string AnyCase(std::string text) {
    for (char& c : text)
      if (Below(2) == 0) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }

  // Part of a word, or a few of the letters the words share most.
  std::string Key() {
    size_t n = size_t(1 + Below(4));
    if (Below(4) == 0) {
      std::string key;
      while (key.size() < n) key += "tweblordas"[Below(10)];
      return AnyCase(key);
    }
    std::string word = Word();
    size_t from = size_t(Below(int(word.size())));
    return AnyCase(word.substr(from, n));
  }

  Keys DoorKeys() {
    Keys keys;
    for (int n = 1 + Below(50); n > 0; --n) keys.push_back(Key());
    return keys;
  }

  std::string Log() {
    static const char* const kEnds[] = {"\r\n", "\r\n", "\r\n", "\r", "\n"};
    std::string log;
    for (int lines = Below(120); lines > 0; --lines) {
      if (Below(6) == 0) {
        log += "  (Spent 0" + std::to_string(Below(10)) + ":1" +
               std::to_string(Below(10)) + ":00)";
      } else {
        for (int n = 1 + Below(8); n > 0; --n) log += AnyCase(Word()) + " ";
      }
      log += kEnds[Below(5)];
    }
    return log.empty() ? "x" : log;
  }

 private:
  std::mt19937 random_;
};

// Both sizes of the filter's buckets are taken: eight where the keys are
// few or long enough, sixteen where eight would let too much through.
TEST_P(FastScanTest, ShortKeysInsideWordsGiveWhatThePlainReadingGives) {
  const size_t kReadSizes[] = {1, 5, 64, 100, 4096, 256 * 1024};
  std::set<int> bucket_counts;
  for (uint32_t seed = 1; seed <= 600; ++seed) {
    WordLog random(seed);
    Keys keys = random.DoorKeys();
    bucket_counts.insert(DoorKeyMatcher(keys, GetParam()).buckets());
    Write("sysop.log", random.Log());
    LogScanOptions options;
    options.body = GetParam();
    options.read_size = kReadSizes[random.Below(6)];
    SCOPED_TRACE("seed " + std::to_string(seed) + " read size " +
                 std::to_string(options.read_size));
    ExpectSame(Plainly(keys), Fast(keys, options));
    if (HasFailure()) return;
  }
  EXPECT_EQ(bucket_counts, (std::set<int>{8, 16}));
}

// A key that holds an LF matches where an LF is text, never the LF of a
// line end, on a log long enough that most door lines are walked between
// two changes of the progress.
TEST_P(FastScanTest, AKeyWithAnLfMatchesOnlyAnLfThatIsText) {
  std::string log;
  for (int i = 0; i < 400; ++i) {
    log += "ran TW now\r\n(spent 00:01:00)\r\nfoo bar\r\n";
    if (i % 50 == 0) log += "an odd\nline\r\n(spent 00:00:07)\r\n";
  }
  Write("sysop.log", log);
  Keys keys = {"TW", "\n"};
  Run plain = Plainly(keys);
  EXPECT_EQ(plain.uses[0].uses, 400);
  EXPECT_EQ(plain.uses[1].uses, 8);
  EXPECT_EQ(plain.uses[1].time, 56);
  for (size_t read_size : {100, 4096, 256 * 1024}) {
    SCOPED_TRACE(read_size);
    ExpectSame(plain, Fast(keys, {read_size, GetParam()}));
  }
}

// A read that begins with a line whose first bytes are an LF and a CR: the
// LF is the line's own text, so the CR is text too, though no byte before
// them in the read tells so. Short logs, so that a character more or less
// counted shows in the progress.
TEST_P(FastScanTest, AReadThatBeginsWithAnLfAndACrTakesBothAsText) {
  for (int before = 1; before <= 40; ++before) {
    std::string first;  // the second read begins after it
    for (int i = 0; i < before; ++i) first += "logon\r\n";
    std::string log = first + "\n\rTW\r\n(spent 00:01:00)\r\n";
    for (int i = 0; i < 60; ++i)
      log += "ab" + std::string(size_t(i % 5), 'c') + "\r\n";
    Write("sysop.log", log);
    SCOPED_TRACE(before);
    ExpectSame(Plainly({"TW"}), Fast({"TW"}, {first.size(), GetParam()}));
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Bodies, FastScanTest,
                         ::testing::ValuesIn(DoorKeyMatcher::BuiltBodies()),
                         [](const ::testing::TestParamInfo<ScanBody>& param) {
                           return std::string(
                               DoorKeyMatcher::BodyName(param.param));
                         });

// A body that this build lacks, or that the CPU cannot run, gives way to
// the best one that runs; the setting's names are read exactly.
TEST(ScanBodyChoice, FallsBackToABodyThatRuns) {
  // The best is the first vector body that runs (they are listed best
  // first, after the portable one), or the portable one.
  std::vector<ScanBody> built = DoorKeyMatcher::BuiltBodies();
  ScanBody best = ScanBody::kPortable;
  for (size_t i = built.size(); i-- > 1;)
    if (DoorKeyMatcher::Runs(built[i])) best = built[i];
  for (ScanBody asked :
       {ScanBody::kBest, ScanBody::kPortable, ScanBody::kSse2, ScanBody::kSsse3,
        ScanBody::kAvx2, ScanBody::kAvx512, ScanBody::kNeon}) {
    SCOPED_TRACE(DoorKeyMatcher::BodyName(asked));
    EXPECT_EQ(DoorKeyMatcher({"TW"}, asked).body(),
              DoorKeyMatcher::Runs(asked) ? asked : best);
  }
  EXPECT_EQ(DoorKeyMatcher::BodyNamed("sse2"), ScanBody::kSse2);
  EXPECT_EQ(DoorKeyMatcher::BodyNamed("portable"), ScanBody::kPortable);
  EXPECT_EQ(DoorKeyMatcher::BodyNamed("AVX2"), ScanBody::kBest);
  EXPECT_EQ(DoorKeyMatcher::BodyNamed(nullptr), ScanBody::kBest);
}

TEST_P(FastScanTest, LogOfNulsAloneShowsZeroPercent) {
  Write("sysop.log", std::string(5, '\0') + "\x1A" + "ran A\r\n");
  Run fast = Fast({"A"}, {256 * 1024, GetParam()});
  EXPECT_EQ(fast.screen, Plainly({"A"}).screen);
  EXPECT_EQ(fast.screen, "\xFE analyzing sysop log file |@28  0%|@28done\n");
}

}  // namespace
}  // namespace quorvel
