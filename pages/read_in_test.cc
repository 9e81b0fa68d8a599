#include "pages/read_in.h"

#include <gtest/gtest.h>

#include "pages/program.h"
#include "platform/screen.h"
#include "stats/door_history.h"
#include "stats/log_rollup.h"
#include "tests/fixed_clock.h"
#include "tests/temp_cwd.h"

namespace quorvel {
namespace {

class ReadIn : public testing::TempCwd {
 protected:
  void ArrangeBbs() {
    std::string config(400, '\0');
    config[322] = 5;
    config.replace(323, 5, "LOGS\\");
    Write("config.tg", config);
    std::filesystem::create_directory("LOGS");
    Write("LOGS/SYSOP.LOG", "today's log\r\n");
    Write("quorvel.lst", "GMQ * Galaxy Mail Quiz\r\nWH * Word Hunt\r\n");
    Write("LOGS/SYSOP.20261218",
          "ran GMQ\r\n(Spent 00:10:00)\r\nran gmq\r\n(Spent 00:20:00)\r\n");
    Write("LOGS/SYSOP.20261219", "ran WH\r\n(Spent 00:05:30)\r\n");
    // The history holds the 19th already, and an unreadable name is no day.
    Write("LOGS/SYSOP.20261299", "ran WH\r\n(Spent 00:05:30)\r\n");
    Write("quorvel.dhy", HistoryHeader() +
                             "2026-12-19,2026-12-20,\"GMQ\",0,0\r\n"
                             "2026-12-19,2026-12-20,\"WH\",1,6\r\n");
  }
  int Run() {
    screen_ = std::make_unique<RecordingScreen>();
    testing::FixedClock clock("2026-12-21 10:00:00");
    PagesEnv env{fs_.get(), screen_.get(), &clock};
    return RunPages(" --read-in", env);
  }
  std::unique_ptr<DosFs> fs_ = MakeHostFs();
  std::unique_ptr<RecordingScreen> screen_;
};

// A rotated log of a day the history lacks is counted by the nightly run's
// rules as the day its name gives; a day it holds is passed over; a second
// read-in adds nothing.
TEST_F(ReadIn, AddsEachMissingDayOnce) {
  ArrangeBbs();
  const std::string before = *Read("quorvel.dhy");
  ASSERT_EQ(Run(), 0) << screen_->output();
  const std::string after = *Read("quorvel.dhy");
  EXPECT_EQ(after, before +
                       "2026-12-18,2026-12-21,\"GMQ\",2,50\r\n"
                       "2026-12-18,2026-12-21,\"WH\",0,0\r\n");
  EXPECT_NE(screen_->output().find(
                "\xFE 1 days read into the history, 1 it held already\n"),
            std::string::npos)
      << screen_->output();
  EXPECT_FALSE(Exists("quorvel.dhw"));
  ASSERT_EQ(Run(), 0) << screen_->output();
  EXPECT_EQ(Read("quorvel.dhy"), after);
  EXPECT_NE(screen_->output().find("\xFE 0 days read into the history, 2 it "
                                   "held already\n"),
            std::string::npos);
}

// The last roll-up's lines, cut short in the history by a power cut, are
// put in place from the roll-up record first; the read-in's lines follow
// them, and a later run finds the record's lines where it put them.
TEST_F(ReadIn, PutsTheRollUpRecordsLinesInPlaceFirst) {
  ArrangeBbs();
  const std::string whole = *Read("quorvel.dhy");
  const std::string head = HistoryHeader();
  Write("quorvel.rup",
        RollUpRecordBytes(
            {}, HistoryLines{int64_t(head.size()), whole.substr(head.size())}));
  Write("quorvel.dhy", whole.substr(0, head.size() + 12));
  ASSERT_EQ(Run(), 0) << screen_->output();
  const std::string after = whole +
                            "2026-12-18,2026-12-21,\"GMQ\",2,50\r\n"
                            "2026-12-18,2026-12-21,\"WH\",0,0\r\n";
  EXPECT_EQ(Read("quorvel.dhy"), after);
  screen_ = std::make_unique<RecordingScreen>();
  testing::FixedClock clock("2026-12-21 11:00:00");
  PagesEnv env{fs_.get(), screen_.get(), &clock};
  ASSERT_EQ(RunPages(" doors.htm", env), 0) << screen_->output();
  EXPECT_EQ(Read("quorvel.dhy"), after);
}

// A read-in stopped after its work file was forced to the disk, on a
// history that lost the roll-up record's lines (not forced yet): the
// record's lines go in place first, then the read-in's after them.
TEST_F(ReadIn, StoppedOneIsFinishedAfterTheRecordsLines) {
  ArrangeBbs();
  const std::string whole = *Read("quorvel.dhy");
  const std::string head = HistoryHeader();
  const std::string read_in = "2026-12-18,2026-12-21,\"GMQ\",2,50\r\n";
  Write("quorvel.rup",
        RollUpRecordBytes(
            {}, HistoryLines{int64_t(head.size()), whole.substr(head.size())}));
  Write("quorvel.dhw", std::to_string(whole.size()) + "\r\n" + read_in);
  Write("quorvel.dhy", head);
  screen_ = std::make_unique<RecordingScreen>();
  testing::FixedClock clock("2026-12-21 11:00:00");
  PagesEnv env{fs_.get(), screen_.get(), &clock};
  ASSERT_EQ(RunPages(" doors.htm", env), 0) << screen_->output();
  EXPECT_EQ(Read("quorvel.dhy"), whole + read_in);
  EXPECT_FALSE(Exists("quorvel.dhw"));
}

// Without a history the read-in starts one.
TEST_F(ReadIn, StartsAMissingHistory) {
  ArrangeBbs();
  std::remove("quorvel.dhy");
  ASSERT_EQ(Run(), 0) << screen_->output();
  EXPECT_EQ(Read("quorvel.dhy"), HistoryHeader() +
                                     "2026-12-18,2026-12-21,\"GMQ\",2,50\r\n"
                                     "2026-12-18,2026-12-21,\"WH\",0,0\r\n"
                                     "2026-12-19,2026-12-21,\"GMQ\",0,0\r\n"
                                     "2026-12-19,2026-12-21,\"WH\",1,9\r\n");
}

TEST_F(ReadIn, NeedsConfigTg) {
  EXPECT_EQ(Run(), 2);
  EXPECT_TRUE(screen_->output().ends_with(
      "qvstat! : no config.tg here, or one too short to name the log "
      "directory, abort\n"));
}

}  // namespace
}  // namespace quorvel
