// The roll-up record and what runs make of it: a log never rotated, rotated
// late, replaced, or caught half written is never counted twice nor lost.
#include "stats/log_rollup.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "stats/door_totals.h"
#include "stats/program.h"
#include "tests/fixed_clock.h"
#include "tests/forwarding_fs.h"
#include "tests/temp_cwd.h"

namespace quorvel {
namespace {

// A record as the first format wrote it: no history's lines.
std::string FirstFormat(const std::vector<RollUpPoint>& points) {
  std::string bytes = RollUpRecordBytes(points);
  bytes = bytes.substr(0, bytes.rfind("END "));
  bytes.replace(0, 17, "QUORVEL ROLL-UP 1");
  char check[17];
  std::snprintf(check, sizeof check, "%016llx",
                (unsigned long long)Fingerprint(kFingerprintStart, bytes.data(),
                                                bytes.size()));
  return bytes + "END " + std::to_string(points.size()) + " " + check + "\r\n";
}

TEST(RollUpRecord, ReadsBackWhatWasWritten) {
  std::vector<RollUpPoint> points = {
      {"LOGS\\sysop.log", std::string("\x01\x00 id", 5), 1234, 1, 2, 3},
      {"C:\\TG\\NODE 2.LOG", "", 0, kFingerprintStart, 5, 6}};
  std::vector<RollUpPoint> back;
  ASSERT_TRUE(ParseRollUpRecord(RollUpRecordBytes(points), &back));
  ASSERT_EQ(back.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i].log, points[i].log);
    EXPECT_EQ(back[i].identity, points[i].identity);
    EXPECT_EQ(back[i].length, points[i].length);
    EXPECT_EQ(back[i].fingerprint, points[i].fingerprint);
    EXPECT_EQ(back[i].head, points[i].head);
    EXPECT_EQ(back[i].tail, points[i].tail);
  }
  EXPECT_TRUE(ParseRollUpRecord(RollUpRecordBytes({}), &back));
  EXPECT_TRUE(back.empty());
}

// The roll-up's lines of the history ride in the record as they are, with
// their offset; a record of the first format, which has none, still reads.
TEST(RollUpRecord, CarriesTheHistorysLines) {
  const std::vector<RollUpPoint> points = {{"sysop.log", "ab", 80, 7, 8, 9}};
  const HistoryLines lines{1234,
                           "2026-12-19,2026-12-20,\"G\r\nQ\",3,41\r\n"
                           "2026-12-19,2026-12-20,\"END 1\",0,0\r\n"};
  const std::string bytes = RollUpRecordBytes(points, lines);
  EXPECT_TRUE(bytes.starts_with("QUORVEL ROLL-UP 2\r\n"));
  std::vector<RollUpPoint> back;
  std::optional<HistoryLines> back_lines;
  ASSERT_TRUE(ParseRollUpRecord(bytes, &back, &back_lines));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].length, 80);
  EXPECT_EQ(back_lines, lines);
  ASSERT_TRUE(ParseRollUpRecord(RollUpRecordBytes(points), &back, &back_lines));
  EXPECT_FALSE(back_lines);
  const std::string first = FirstFormat(points);
  EXPECT_TRUE(first.starts_with("QUORVEL ROLL-UP 1\r\n"));
  back_lines = lines;
  ASSERT_TRUE(ParseRollUpRecord(first, &back, &back_lines));
  EXPECT_EQ(back.size(), 1u);
  EXPECT_FALSE(back_lines);
}

// Whatever is not a record as a commit writes it is no record: a cut, a
// changed byte, a line more or less.
TEST(RollUpRecord, ADamagedOneIsNone) {
  const std::string whole =
      RollUpRecordBytes({{"sysop.log", "ab", 80, 7, 8, 9}});
  std::string flipped = whole;
  flipped[whole.find("80")] = '9';
  std::string extra = whole;
  extra.insert(whole.find("END"), "80 0 0 0 - other.log\r\n");
  const std::string line = "2026-12-19,2026-12-20,\"GMQ\",3,41\r\n";
  // A record with history lines whose count says `size`, under the header
  // of `version`, its check right.
  auto with_lines = [&](const std::string& lines, size_t size,
                        char version = '2') {
    std::string bytes = RollUpRecordBytes({{"sysop.log", "ab", 80, 7, 8, 9}},
                                          HistoryLines{0, lines});
    bytes[16] = version;
    size_t at = bytes.find("HISTORY 0 ") + 10;
    bytes.replace(at, bytes.find("\r\n", at) - at, std::to_string(size));
    bytes = bytes.substr(0, bytes.rfind("END "));
    char check[17];
    std::snprintf(check, sizeof check, "%016llx",
                  (unsigned long long)Fingerprint(kFingerprintStart,
                                                  bytes.data(), bytes.size()));
    return bytes + "END 1 " + check + "\r\n";
  };
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"cut short", whole.substr(0, whole.size() - 3)},
      {"no line end", whole.substr(0, whole.size() - 2)},
      {"a byte changed", flipped},
      {"a line more", extra},
      {"the header only", "QUORVEL ROLL-UP 1\r\n"},
      {"twice", whole + whole},
      {"another version", "QUORVEL ROLL-UP 3" + whole.substr(17)},
      {"lines longer than said", with_lines(line + "x", line.size())},
      {"lines shorter than said", with_lines(line, line.size() + 1)},
      {"lines without their line end", with_lines(line.substr(0, 10), 10)},
      {"lines in the first format", with_lines(line, line.size(), '1')},
  };
  for (const auto& [what, bytes] : cases) {
    std::vector<RollUpPoint> points;
    EXPECT_FALSE(ParseRollUpRecord(bytes, &points)) << what;
    EXPECT_FALSE(IsWholeRollUpRecord(bytes)) << what;
  }
  EXPECT_TRUE(IsWholeRollUpRecord(whole));
  EXPECT_TRUE(IsWholeRollUpRecord(with_lines(line, line.size())));
}

class Screenless : public Screen {
 public:
  void Write(std::string_view text) override { output += text; }
  void WriteLine(std::string_view text) override {
    output += text;
    output += '\n';
  }
  void MoveToColumn(int) override {}
  void FinishRow() override {}
  std::string output;
};

// A file layer whose log shows only its first `shown` bytes while `cut` is
// set: a log that `cat` is still writing when the run reads it; with
// `nuls`, the bytes after them read as NULs (a writer that sets the file's
// length first and fills it in after, as the emulator does).
class HalfWrittenLogFs : public testing::ForwardingFs {
 public:
  explicit HalfWrittenLogFs(DosFs* real) : ForwardingFs(real) {}
  Status Open(const std::string& name, OpenMode mode,
              std::unique_ptr<File>* file) override {
    QV_RETURN_IF_ERROR(ForwardingFs::Open(name, mode, file));
    if (cut && name == "sysop.log")
      *file = std::make_unique<CutFile>(std::move(*file), shown, nuls, change);
    return Status::Ok();
  }

  bool cut = false;
  int64_t shown = 0;
  bool nuls = false;
  // The log reads otherwise from the second read of its start on: it
  // changes between the scan and a second look at the same bytes.
  bool change = false;

 private:
  class CutFile : public File {
   public:
    CutFile(std::unique_ptr<File> real, int64_t shown, bool nuls, bool change)
        : real_(std::move(real)), shown_(shown), nuls_(nuls), change_(change) {}
    Status Length(int64_t* length) override {
      QV_RETURN_IF_ERROR(real_->Length(length));
      if (!nuls_) *length = std::min(*length, shown_);
      return Status::Ok();
    }
    Status ReadAt(int64_t offset, char* buf, size_t n, size_t* got) override {
      QV_RETURN_IF_ERROR(real_->ReadAt(offset, buf, n, got));
      for (size_t i = 0; i < *got; ++i)
        if (offset + int64_t(i) >= shown_) buf[i] = '\0';
      if (!nuls_ && offset + int64_t(*got) > shown_)
        *got = offset >= shown_ ? 0 : size_t(shown_ - offset);
      if (change_ && offset == 0 && ++starts_ > 1 && *got > 12) buf[12] = 'X';
      return Status::Ok();
    }
    Status WriteAt(int64_t offset, std::string_view data) override {
      return real_->WriteAt(offset, data);
    }
    Status Sync() override { return real_->Sync(); }
    Status Close() override { return real_->Close(); }

   private:
    std::unique_ptr<File> real_;
    int64_t shown_;
    bool nuls_;
    bool change_;
    int starts_ = 0;
  };
};

constexpr char kDay1[] = "2026-12-19 10:00:00";
constexpr char kDay2[] = "2026-12-20 00:05:00";
constexpr char kDay3[] = "2026-12-21 00:05:00";
// Quiz 00:01:40 and Hunt 00:02:00: 100 and 200 time units, 2 and 3 minutes.
constexpr char kMorning[] =
    "08:00 log started\r\n08:10 ran QUIZ\r\n(Spent 00:01:40)\r\n"
    "08:20 ran HUNT\r\n(Spent 00:02:00)\r\n";
// Hunt 00:06:00: 600 units, 10 minutes.
constexpr char kEvening[] = "20:00 ran HUNT\r\n(Spent 00:06:00)\r\n";

class RollUpRuns : public testing::TempCwd {
 protected:
  void SetUp() override {
    TempCwd::SetUp();
    Write("config.tg", std::string(400, '\0'));
    Write("quorvel.lst", "QUIZ * Quiz\r\nHUNT * Hunt\r\n");
  }

  Screenless Run(const char* when, DosFs* fs = nullptr) {
    testing::FixedClock clock(when);
    Screenless screen;
    StatsEnv env{fs != nullptr ? fs : host_.get(), &screen, &clock};
    env.node_logs = node_logs_;
    EXPECT_EQ(RunStats(" out.txt", env), 0) << screen.output;
    return screen;
  }
  static std::string Totals(int quiz_uses, int quiz_minutes, int hunt_uses,
                            int hunt_minutes) {
    return TotalsFileBytes(
        {{"QUIZ", quiz_uses, quiz_minutes}, {"HUNT", hunt_uses, hunt_minutes}});
  }
  // The report's row of a door, from its name to the line end.
  static std::string Row(const std::string& name) {
    std::string report = Read("OUT.TXT").value_or("");
    size_t at = report.find(name);
    return report.substr(at, report.find('\r', at) - at);
  }
  static std::string RowOf(const std::string& name, const char* day,
                           const char* totals) {
    std::string row = name + std::string(35 - name.size(), ' ') + "\xB3 " +
                      day + "\xB3 " + totals;
    return row;
  }

  std::unique_ptr<DosFs> host_ = MakeHostFs();
  std::string node_logs_;
};

// Two nodes, each with its own log; callers on both at midnight, in doors
// when the nightly run rolls up. Each door line takes its own node's next
// line as its time line, each open use is left past its log's roll-up
// point, and every use counts once, with its time, on the day its time line
// comes; a rotation of one node log alone changes nothing of the other.
TEST_F(RollUpRuns, CallersInDoorsAtMidnightOnTwoNodesCountOnce) {
  node_logs_ = "NODE*.LOG";
  Write("sysop.log", "08:00 log started\r\n");
  Write("NODE1.LOG", "23:40 ran QUIZ\r\n");
  Write("NODE2.LOG",
        "23:41 ran HUNT\r\n(Spent 00:01:00)\r\n23:50 ran HUNT\r\n");
  Run(kDay1);
  Screenless night = Run(kDay2);
  // Only the Hunt use whose time line came: 100 units, 2 minutes.
  EXPECT_EQ(Read("quorvel.dax"), Totals(0, 0, 1, 2));
  EXPECT_NE(night.output.find("rolled up NODE1.LOG to byte 0\n"),
            std::string::npos)
      << night.output;
  EXPECT_NE(night.output.find("rolled up NODE2.LOG to byte 34\n"),
            std::string::npos)
      << night.output;
  Write("NODE1.LOG", "23:40 ran QUIZ\r\n00:10 (Spent 00:30:00)\r\n");
  Write("NODE2.LOG",
        "23:41 ran HUNT\r\n(Spent 00:01:00)\r\n23:50 ran HUNT\r\n"
        "00:20 (Spent 00:06:00)\r\n");
  Run(kDay2);
  // The day: Quiz 3000 units (50), Hunt 600 (10).
  EXPECT_EQ(Row("Quiz"), RowOf("Quiz", "1     ",
                               "50       \xB3 1         50"
                               "        \xB3"));
  EXPECT_EQ(Row("Hunt"), RowOf("Hunt", "1     ",
                               "10       \xB3 2         12"
                               "        \xB3"));
  Run(kDay3);
  EXPECT_EQ(Read("quorvel.dax"), Totals(1, 50, 2, 12));
  Run(kDay3);
  EXPECT_EQ(Read("quorvel.dax"), Totals(1, 50, 2, 12));
}

// The setting as a list, with a name twice, the main log among them and a
// node log missing: each log is read once, and the missing one is named.
TEST_F(RollUpRuns, NodeLogsAsAList) {
  node_logs_ = "node1.log; NODE1.LOG;sysop.log;NODE3.LOG;;NO*.X";
  Write("sysop.log", "08:10 ran QUIZ\r\n(Spent 00:01:40)\r\n");
  Write("NODE1.LOG", "08:20 ran HUNT\r\n(Spent 00:02:00)\r\n");
  Screenless first = Run(kDay1);
  EXPECT_NE(first.output.find("the node log NODE3.LOG (QUORVEL_NODE_LOGS) "
                              "is missing"),
            std::string::npos)
      << first.output;
  EXPECT_NE(first.output.find("no node log matches NO*.X"), std::string::npos);
  Run(kDay2);
  EXPECT_EQ(Read("quorvel.dax"), Totals(1, 2, 1, 3));
}

// A night with the machine off: the morning caller's run rolls the day up
// and nothing rotates the log; the next night rolls up only what came
// after, and the runs between show only that as the day.
TEST_F(RollUpRuns, AnUnrotatedLogIsRolledUpOnce) {
  Write("sysop.log", kMorning);
  Run(kDay1);
  Run(kDay2);
  EXPECT_EQ(Read("quorvel.dax"), Totals(1, 2, 1, 3));
  Run(kDay2);
  EXPECT_EQ(Row("Hunt"), RowOf("Hunt", "0     ",
                               "0        \xB3 1         3 "
                               "        \xB3"));
  Write("sysop.log", std::string(kMorning) + kEvening);
  Run(kDay2);
  EXPECT_EQ(Row("Hunt"), RowOf("Hunt", "1     ",
                               "10       \xB3 2         13"
                               "        \xB3"));
  Run(kDay3);
  EXPECT_EQ(Read("quorvel.dax"), Totals(1, 2, 2, 13));
  Run(kDay3);
  EXPECT_EQ(Read("quorvel.dax"), Totals(1, 2, 2, 13));
}

// The clock set back a day: that run rolls nothing up and the log stays;
// corrected, the next run rolls up what came after the roll-up point.
TEST_F(RollUpRuns, AClockSetBackLosesNothing) {
  Write("sysop.log", kMorning);
  Run(kDay1);
  Run(kDay2);
  Write("sysop.log", std::string(kMorning) + kEvening);
  Screenless back = Run(kDay1);
  EXPECT_EQ(back.output.find("\xFE rolled up"), std::string::npos)
      << back.output;
  EXPECT_EQ(Read("quorvel.dax"), Totals(1, 2, 1, 3));
  Run(kDay3);
  EXPECT_EQ(Read("quorvel.dax"), Totals(1, 2, 2, 13));
}

// A log rotated late (it still begins with what was rolled up) counts only
// what follows; one rotated, even with the same first line and longer than
// the point, counts whole; so does every log when the record is missing or
// damaged, with one warning.
TEST_F(RollUpRuns, ARotatedOrReplacedLogIsReadWhole) {
  const struct {
    const char* what;
    std::string new_log;
    std::string record;  // "" keeps the run's
    std::string totals;
    const char* warning;
  } cases[] = {
      {"rotated late", std::string(kMorning) + kEvening, "",
       Totals(1, 2, 2, 13), nullptr},
      {"rotated, same first line",
       std::string("08:00 log started\r\n") + kEvening + kEvening + kEvening,
       "", Totals(1, 2, 4, 33), nullptr},
      {"rotated, one byte changed at the start",
       [] {
         std::string log = std::string(kMorning) + kEvening;
         log[1] = '9';
         return log;
       }(),
       "", Totals(2, 4, 3, 16), nullptr},
      {"record missing", std::string(kMorning) + kEvening, "missing",
       Totals(2, 4, 3, 16), "is missing"},
      {"record damaged", std::string(kMorning) + kEvening, "damaged",
       Totals(2, 4, 3, 16), "is damaged"},
      // A record an earlier version wrote still tells the roll-up point.
      {"record of the first format", std::string(kMorning) + kEvening,
       "first format", Totals(1, 2, 2, 13), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"quorvel.dax", "quorvel.dmf", "quorvel.rup"})
      std::remove(name);
    Write("sysop.log", kMorning);
    Run(kDay1);
    Run(kDay2);
    Write("sysop.log", c.new_log);
    if (c.record == "missing") std::remove("quorvel.rup");
    if (c.record == "damaged") Write("quorvel.rup", "QUORVEL ROLL-UP 1\r\n");
    if (c.record == "first format") {
      std::vector<RollUpPoint> points;
      ASSERT_TRUE(ParseRollUpRecord(Read("quorvel.rup").value_or(""), &points));
      Write("quorvel.rup", FirstFormat(points));
    }
    Screenless run = Run(kDay3);
    EXPECT_EQ(Read("quorvel.dax"), c.totals);
    size_t warned = run.output.find("quorvel.rup");
    if (c.warning == nullptr) {
      EXPECT_EQ(warned, std::string::npos) << run.output;
    } else {
      EXPECT_NE(run.output.find(c.warning), std::string::npos) << run.output;
      EXPECT_EQ(run.output.find("quorvel.rup", warned + 1), std::string::npos);
    }
  }
}

// A log put in place of the old one (another file) that has the same first
// and last 4096 bytes before the roll-up point but other bytes between is
// read whole: the first and last bytes vouch for a log only while it is
// the same file.
TEST_F(RollUpRuns, AnotherFileWithTheSameEndsIsComparedWhole) {
  std::string filler;
  while (filler.size() < 5000) filler += "12:00 nothing to see here\r\n";
  auto log_with = [&](const char* door) {
    return filler + "ran " + door + "\r\n(Spent 00:01:40)\r\n" + filler;
  };
  Write("sysop.log", log_with("QUIZ"));
  Run(kDay1);
  Run(kDay2);
  EXPECT_EQ(Read("quorvel.dax"), Totals(1, 2, 0, 0));
  Write("sysop.new", log_with("HUNT") + kEvening);
  ASSERT_EQ(std::remove("sysop.log"), 0);
  ASSERT_EQ(std::rename("sysop.new", "sysop.log"), 0);
  Run(kDay3);
  EXPECT_EQ(Read("quorvel.dax"), Totals(1, 2, 2, 12));
}

// The log caught half written by whatever puts it together (`cat NODE1.LOG
// > SYSOP.LOG` beside the run): the roll-up counts what it saw, the next
// runs what was written after, and no use is lost or counted twice, for a
// cut anywhere in the log.
TEST_F(RollUpRuns, ALogHalfWrittenAtTheRollUpLosesNothing) {
  const std::string log = std::string(kMorning) + kEvening;
  for (size_t cut = 0; cut <= 2 * log.size() + 1; ++cut) {
    const size_t shown = cut % (log.size() + 1);
    const bool nuls = cut > log.size();
    SCOPED_TRACE("the roll-up sees " + std::to_string(shown) + " bytes" +
                 (nuls ? ", then NULs" : ""));
    for (const char* name : {"quorvel.dax", "quorvel.dmf", "quorvel.rup"})
      std::remove(name);
    Write("sysop.log", "x\r\n");
    Run(kDay1);
    Write("sysop.log", log);
    HalfWrittenLogFs half(host_.get());
    half.cut = true;
    half.shown = int64_t(shown);
    half.nuls = nuls;
    // An empty log stops the run before it starts a new day.
    testing::FixedClock clock(kDay2);
    Screenless screen;
    StatsEnv env{&half, &screen, &clock};
    RunStats(" out.txt", env);
    Run(kDay2);
    Run(kDay3);
    EXPECT_EQ(Read("quorvel.dax"), Totals(1, 2, 2, 13));
    if (HasFailure()) return;
  }
}

// A log that changes between the scan and the second look a roll-up takes
// at an open end rolls nothing of that log up and keeps its point: the next
// roll-up counts every use once, with its time.
TEST_F(RollUpRuns, ALogThatChangesWhileReadRollsUpLater) {
  Write("sysop.log", "x\r\n");
  Run(kDay1);
  Write("sysop.log", std::string(kMorning) + "23:50 ran HUNT\r\n");
  HalfWrittenLogFs changing(host_.get());
  changing.cut = true;
  changing.shown = INT64_MAX;
  changing.change = true;
  Run(kDay2, &changing);
  EXPECT_EQ(Read("quorvel.dax"), Totals(0, 0, 0, 0));
  Write("sysop.log",
        std::string(kMorning) + "23:50 ran HUNT\r\n00:20 (Spent 00:06:00)\r\n");
  Run(kDay3);
  EXPECT_EQ(Read("quorvel.dax"), Totals(1, 2, 2, 13));
}

// A caller in a door at the roll-up: the door line is the log's last line.
// Its use is left past the roll-up point and counts once, with its time,
// on the day its time line comes.
TEST_F(RollUpRuns, ADoorOpenAtTheRollUpCountsOnceWithItsTime) {
  Write("sysop.log", kMorning);
  Run(kDay1);
  Write("sysop.log", std::string(kMorning) + "23:50 ran HUNT\r\n");
  Screenless night = Run(kDay2);
  EXPECT_EQ(Read("quorvel.dax"), Totals(1, 2, 1, 3));
  EXPECT_NE(night.output.find("to byte " +
                              std::to_string(std::string(kMorning).size())),
            std::string::npos)
      << night.output;
  Write("sysop.log",
        std::string(kMorning) + "23:50 ran HUNT\r\n00:20 (Spent 00:06:00)\r\n");
  Run(kDay2);
  EXPECT_EQ(Row("Hunt"), RowOf("Hunt", "1     ",
                               "10       \xB3 2         13"
                               "        \xB3"));
  Run(kDay3);
  EXPECT_EQ(Read("quorvel.dax"), Totals(1, 2, 2, 13));
}

}  // namespace
}  // namespace quorvel
