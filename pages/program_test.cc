/*
 * Runs the page program as a user would, with a command tail, and judges it by its exit code, its
 * screen output and the files it leaves. The fixture gives each test a temporary directory, a
 * recorded screen and a fixed clock, so the expected text can be exact. A test first puts its
 * files in place, then calls Run, then reads back what was written. The expected figures are
 * worked out again from the same small history that was written to the directory, not copied from
 * a page.
 */
#include "pages/program.h"

#include <gtest/gtest.h>

#include <regex>

#include "pages/test_history.h"
#include "platform/screen.h"
#include "stats/log_rollup.h"
#include "tests/fixed_clock.h"
#include "tests/temp_cwd.h"

namespace quorvel {
namespace {

class QvstatRun : public testing::TempCwd {
 protected:
  // Builds the history with the program's own header and line writers, so the tests follow its
  // format. Tests that need a damaged or shortened history call this first and then overwrite the
  // file.
  void ArrangeBbs() {
    std::string history = HistoryHeader();
    for (const HistoryEntry& entry : testing::TestHistory())
      history += HistoryLine(entry);
    Write("quorvel.dhy", history);
    Write("quorvel.lst", testing::TestDoorList());
  }
  // The tail keeps its leading space, as in a command line after the program's name. Each call
  // starts a new screen, so output() holds the latest run only, and the screen is a member so that
  // it can be read after the return.
  int Run(const std::string& tail) {
    screen_ = std::make_unique<RecordingScreen>();
    testing::FixedClock clock("2026-12-21 10:00:00");
    PagesEnv env{fs_.get(), screen_.get(), &clock};
    return RunPages(tail, env);
  }
  std::unique_ptr<DosFs> fs_ = MakeHostFs();
  std::unique_ptr<RecordingScreen> screen_;
};

TEST_F(QvstatRun, WritesThePageAndBesideItTheCsvFilesAndTheBulletin) {
  ArrangeBbs();
  std::filesystem::create_directory("WWW");
  ASSERT_EQ(Run(" www/doors.htm"), 0) << screen_->output();
  EXPECT_EQ(screen_->output(),
            "\nQvstat 1.01 Door Statistics Pages for Quorvel\nby the Quorvel "
            "team\n\n\xFE reading the door history\n\xFE writing "
            "WWW/DOORS.HTM\n\xFE writing WWW/QVHIST.CSV\n\xFE writing "
            "WWW/QVMONTH.CSV\n\xFE writing WWW/QVTOP10.TXT\n\xFE complete\n");
  std::string page = *Read("WWW/DOORS.HTM");
  // The names as written, escaped, code page 437 as UTF-8.
  EXPECT_NE(page.find("&lt;b&gt;Bier &amp; Br\xC3\xA4tchen&lt;/b&gt;"),
            std::string::npos);
  EXPECT_NE(page.find("Trade Wars &quot;a,b&quot; 2002"), std::string::npos);
  // The page's own markup has no b element, so a hit here could only be a door name that went in
  // unescaped.
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  // Nothing from elsewhere: no script, no link, no source, no url().
  for (const char* outside :
       {"<script", "<link", "src=", "url(", "@import", "href=", "https:"})
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  std::string history_csv = *Read("WWW/QVHIST.CSV");
  // The bytes before the heading are the UTF-8 byte order mark. The first row is the first day of
  // the history, rolled up on the day after.
  EXPECT_TRUE(history_csv.starts_with(
      "\xEF\xBB\xBF"
      "day,rolled up,door key,door name,uses,minutes\r\n"
      "2026-11-20,2026-11-21,\"LORD\",\"Legend of the Red Dragon, the long "
      "edition of it\","));
  EXPECT_NE(history_csv.find(",\"B&B\",\"<b>Bier & Br\xC3\xA4tchen</b>\","),
            std::string::npos);
  EXPECT_NE(history_csv.find(",\"TW\",\"Trade Wars \"\"a,b\"\" 2002\","),
            std::string::npos);
  // A key the list does not hold is named by itself.
  EXPECT_NE(history_csv.find(",\"OLD\",\"OLD\",1,9\r\n"), std::string::npos);
  std::string months = *Read("WWW/QVMONTH.CSV");
  EXPECT_NE(months.find("\r\n2026-12,\"LORD\","), std::string::npos);
  EXPECT_TRUE(Exists("WWW/QVTOP10.TXT"));
}

// The table's figures are the history's sums, door by door and in all.
TEST_F(QvstatRun, TableFiguresAreTheHistorysSums) {
  ArrangeBbs();
  ASSERT_EQ(Run(" doors.htm"), 0) << screen_->output();
  const std::string whole = *Read("DOORS.HTM");
  const size_t body = whole.find("<tbody>");
  ASSERT_NE(body, std::string::npos);
  // Only the table body is searched: the footer row has the same cells with an empty key, and
  // would be matched as one more door.
  const std::string page = whole.substr(body, whole.find("</tbody>") - body);
  std::map<std::string, std::pair<int64_t, int64_t>> sums;
  int64_t uses = 0, minutes = 0;
  for (const HistoryEntry& entry : testing::TestHistory()) {
    sums[entry.key].first += entry.uses;
    sums[entry.key].second += entry.minutes;
    uses += entry.uses;
    minutes += entry.minutes;
  }
  // Captures the key, the uses and the minutes. Since names and keys are escaped, no cell text
  // holds a "<", and [^<]* stops at the end of its cell.
  std::regex row(
      "<tr><td>[^<]*</td><td>([^<]*)</td><td class=\"n uses\">([0-9]+)</td>"
      "<td class=\"n minutes\">([0-9]+)</td>");
  size_t rows = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), row);
       it != std::sregex_iterator(); ++it, ++rows) {
    // B&B is the one key in the test history that escaping changes, so it alone is turned back
    // before the lookup.
    std::string key = (*it)[1] == "B&amp;B" ? "B&B" : std::string((*it)[1]);
    EXPECT_EQ(std::stoll((*it)[2]), sums[key].first) << key;
    EXPECT_EQ(std::stoll((*it)[3]), sums[key].second) << key;
  }
  // The keys are LORD, TW, B&B, OLD and NEW. Without this count a pattern that matched no row
  // would let the loop pass with nothing compared.
  EXPECT_EQ(rows, 5u);
  EXPECT_NE(whole.find("<td>All doors</td><td></td><td class=\"n uses\">" +
                       std::to_string(uses) + "</td><td class=\"n minutes\">" +
                       std::to_string(minutes) + "</td>"),
            std::string::npos);
}

TEST_F(QvstatRun, HelpVersionAndSyntax) {
  EXPECT_EQ(Run(" --help"), 0);
  EXPECT_NE(screen_->output().find("syntax: QVSTAT <pagefilename>\n"),
            std::string::npos);
  EXPECT_EQ(Run(""), 2);
  EXPECT_NE(screen_->output().find("syntax: QVSTAT"), std::string::npos);
  EXPECT_EQ(Run(" --version"), 0);
  EXPECT_EQ(screen_->output(),
            "Qvstat 1.01 Door Statistics Pages for Quorvel\npackage 1.01\n");
  // Covers all three runs above: neither the help, the version nor the syntax refusal leaves a CSV
  // file.
  EXPECT_FALSE(Exists("QVHIST.CSV"));
}

// A damaged history is named with its line, and nothing is written over.
TEST_F(QvstatRun, DamagedHistoryIsNamedAndNothingIsWritten) {
  ArrangeBbs();
  Write("DOORS.HTM", "the page before");
  Write("quorvel.dhy",
        HistoryHeader() + "2026-12-19,2026-12-20,\"LORD\",3,9\r\nbroken\r\n");
  EXPECT_EQ(Run(" doors.htm"), 1);
  EXPECT_TRUE(screen_->output().ends_with(
      "qvstat! : quorvel.dhy: line 3 is not a day of a door, abort\n"))
      << screen_->output();
  EXPECT_EQ(Read("DOORS.HTM"), "the page before");
  EXPECT_FALSE(Exists("QVHIST.CSV"));
}

// The history's last lines, cut short by a power cut after quorvel's
// roll-up, are mended from the roll-up record before the history is read.
TEST_F(QvstatRun, MendsTheHistoryFromTheRollUpRecord) {
  ArrangeBbs();
  const std::string whole = *Read("quorvel.dhy");
  const std::string lines =
      "2026-12-21,2026-12-22,\"LORD\",3,9\r\n"
      "2026-12-21,2026-12-22,\"TW\",1,2\r\n";
  Write("quorvel.rup",
        RollUpRecordBytes({}, HistoryLines{int64_t(whole.size()), lines}));
  // The first added line is 34 bytes with its CR LF, so 40 bytes keep it whole and leave "2026-1"
  // of the second. The mended file must hold both lines once, with the first not doubled.
  Write("quorvel.dhy", whole + lines.substr(0, 40));
  ASSERT_EQ(Run(" doors.htm"), 0) << screen_->output();
  EXPECT_EQ(Read("quorvel.dhy"), whole + lines);
  const std::string csv = Read("QVHIST.CSV").value_or("");
  EXPECT_NE(csv.find("2026-12-21,2026-12-22,\"TW\""), std::string::npos)
      << csv.substr(csv.size() - 200);
}

// No history yet: the pages say so, and are written all the same.
TEST_F(QvstatRun, NoHistoryYetStillWritesThePages) {
  Write("quorvel.lst", testing::TestDoorList());
  EXPECT_EQ(Run(" doors.htm"), 0) << screen_->output();
  EXPECT_NE(screen_->output().find("\xFE no door history yet"),
            std::string::npos);
  EXPECT_NE(Read("DOORS.HTM")->find("The history holds no day yet"),
            std::string::npos);
}

// A page named like a file of the BBS or of quorvel is not written.
TEST_F(QvstatRun, RefusesTheNamesOfTheBbssFiles) {
  ArrangeBbs();
  // The upper-case name checks that the refusal does not depend on case. quorvel.dax is not put in
  // place by ArrangeBbs, so its name is refused even without a file.
  for (const char* name : {"quorvel.dhy", "QUORVEL.LST", "quorvel.dax", "."}) {
    SCOPED_TRACE(name);
    auto before = Read(name);
    // A refused name ends with 2, like a missing one; the damaged history above ends with 1.
    EXPECT_EQ(Run(std::string(" ") + name), 2);
    EXPECT_EQ(Read(name), before);
    EXPECT_NE(screen_->output().find("qvstat! : "), std::string::npos);
  }
  EXPECT_FALSE(Exists("QVHIST.CSV"));
}

}  // namespace
}  // namespace quorvel
