// The report lands where its name led when the run checked it: a link or a
// directory swapped in while the run goes on (after the check, before the
// write) moves it nowhere, and every file the run keeps stays whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/screen.h"
#include "stats/program.h"
#include "tests/e2e_support.h"
#include "tests/fixed_clock.h"
#include "tests/forwarding_fs.h"
#include "tests/temp_cwd.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// The host's files, with `swap` run once: at the first open after the
// report's place was found, which is after the check of it and long before
// the report is written.
class SwappingFs : public testing::ForwardingFs {
 public:
  SwappingFs(DosFs* real, std::function<std::string()> swap)
      : ForwardingFs(real), swap_(std::move(swap)) {}

  Status Open(const std::string& name, OpenMode mode,
              std::unique_ptr<File>* file) override {
    if (target_opened_ && swap_) {
      outcome_ = swap_();
      swap_ = nullptr;
    }
    return ForwardingFs::Open(name, mode, file);
  }
  Status OpenTarget(const std::string& name,
                    std::unique_ptr<WriteTarget>* target) override {
    target_opened_ = true;
    return ForwardingFs::OpenTarget(name, target);
  }

  bool swapped() const { return !swap_; }
  // What the swap said: "" when it was made (see SwapCase).
  const std::string& outcome() const { return outcome_; }

 private:
  std::function<std::string()> swap_;
  std::string outcome_;
  bool target_opened_ = false;
};

struct SwapCase {
  std::string what;
  std::string report;  // the report name as typed
  bool dropping;       // a new day that drops the door OLD; else the same day
  // "" when the swap is made; kHeld when the host keeps the directory from
  // moving while the run holds it; else why this host cannot make it.
  std::function<std::string()> swap;
  std::string lands_at;  // where the report must be found after the run
};

// The host refused to move the directory that the run holds open.
constexpr char kHeld[] = "held";

void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.what; }

// A link swapped in for the report's file.
std::function<std::string()> LinkInstead(const std::string& target) {
  return [target]() -> std::string {
    std::error_code ec;
    fs::create_symlink(target, "TEXT/LINK.TRY", ec);
    if (ec) return "no symbolic links here: " + ec.message();
    fs::rename("TEXT/LINK.TRY", "TEXT/LOGON.MSG");
    return "";
  };
}

// The text directory moved away, and in its place a link to the main
// directory, or (where there are no links) a new directory.
std::string TextDirectorySwapped(bool link) {
  std::error_code ec;
  fs::rename("TEXT", "TEXT.OLD", ec);
  if (ec) return kHeld;
  if (!link) {
    fs::create_directory("TEXT");
    return "";
  }
  fs::create_directory_symlink(".", "TEXT", ec);
  return ec ? "no symbolic links here: " + ec.message() : "";
}

class SwappedPlace : public testing::TempCwd,
                     public ::testing::WithParamInterface<SwapCase> {};

TEST_P(SwappedPlace, MovesTheReportNowhere) {
  const SwapCase& c = GetParam();
  Write("config.tg", std::string(400, '\0'));
  Write("sysop.log", "ran GMQ\r\n(spent 00:19:15)\r\n");
  Write("quorvel.lst", "GMQ * Galaxy Mail Quiz\r\n");
  const std::string totals =
      c.dropping ? testing::Slot("GMQ", 4, 159) + testing::Slot("OLD", 9, 90)
                 : testing::Slot("GMQ", 4, 159);
  const std::string marker = c.dropping ? "12-19-2026\r\n" : "12-20-2026\r\n";
  Write("quorvel.dax", totals);
  Write("quorvel.dmf", marker);
  fs::create_directory("TEXT");
  Write("TEXT/LOGON.MSG", "an older report\r\n");

  std::unique_ptr<DosFs> host = MakeHostFs();
  SwappingFs swapping(host.get(), c.swap);
  RecordingScreen screen;
  testing::FixedClock clock("2026-12-20 10:00:00");
  StatsEnv env{&swapping, &screen, &clock};
  EXPECT_EQ(RunStats(" " + c.report, env), 0) << screen.output();
  ASSERT_TRUE(swapping.swapped());
  std::string lands_at = c.lands_at;
  if (swapping.outcome() == kHeld) {
    // The directory stayed where it was: so does the report.
    lands_at.replace(0, lands_at.find('/'), "TEXT");
  } else if (!swapping.outcome().empty()) {
    GTEST_SKIP() << swapping.outcome();
  }

  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lands_at)));
  EXPECT_NE(Contents(lands_at).find("Telegard Door Usage"), std::string::npos);
  if (c.dropping) {
    // Rolled up: GMQ's day is added, OLD is dropped and kept aside.
    EXPECT_EQ(Read("quorvel.dax"), testing::Slot("GMQ", 5, 191));
    EXPECT_EQ(Read("quorvel.dmf"), "12-20-2026\r\n");
    EXPECT_NE(Contents("quorvel.dab").find(testing::Slot("OLD", 9, 90)),
              std::string::npos);
  } else {
    EXPECT_EQ(Read("quorvel.dax"), totals);
    EXPECT_EQ(Read("quorvel.dmf"), marker);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Swaps, SwappedPlace,
    ::testing::Values(
        SwapCase{"a link to quorvel.dax", "TEXT\\LOGON.MSG", false,
                 LinkInstead("../quorvel.dax"), "TEXT/LOGON.MSG"},
        SwapCase{"a link to quorvel.dmf", "TEXT\\LOGON.MSG", false,
                 LinkInstead("../quorvel.dmf"), "TEXT/LOGON.MSG"},
        SwapCase{"a link to quorvel.dab, a run that drops a door",
                 "TEXT\\LOGON.MSG", true, LinkInstead("../quorvel.dab"),
                 "TEXT/LOGON.MSG"},
        SwapCase{"the text directory a link to the main directory",
                 "TEXT\\QUORVEL.DAX", false,
                 [] { return TextDirectorySwapped(true); },
                 "TEXT.OLD/QUORVEL.DAX"},
        SwapCase{"the text directory a link to the main directory, a run "
                 "that drops a door",
                 "TEXT\\QUORVEL.DAB", true,
                 [] { return TextDirectorySwapped(true); },
                 "TEXT.OLD/QUORVEL.DAB"},
        SwapCase{"the text directory moved and a new one made",
                 "TEXT\\LOGON.MSG", false,
                 [] { return TextDirectorySwapped(false); },
                 "TEXT.OLD/LOGON.MSG"}),
    [](const ::testing::TestParamInfo<SwapCase>& param_info) {
      std::string name;
      for (char c : param_info.param.what)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

// A directory that appears under the work file's name during the run is
// named with what to do, and the old report stays.
class WorkFileDirectory : public testing::TempCwd {};

TEST_F(WorkFileDirectory, AppearingDuringTheRunIsNamedWithWhatToDo) {
  Write("config.tg", std::string(400, '\0'));
  Write("sysop.log", "ran GMQ\r\n(spent 00:19:15)\r\n");
  Write("quorvel.lst", "GMQ * Galaxy Mail Quiz\r\n");
  fs::create_directory("TEXT");
  Write("TEXT/LOGON.MSG", "an older report\r\n");
  std::unique_ptr<DosFs> host = MakeHostFs();
  SwappingFs swapping(host.get(), [] {
    fs::create_directory("TEXT/quorvel.rpw");
    return std::string();
  });
  RecordingScreen screen;
  testing::FixedClock clock("2026-12-20 10:00:00");
  StatsEnv env{&swapping, &screen, &clock};
  EXPECT_EQ(RunStats(" TEXT\\LOGON.MSG", env), 1);
  const std::string line =
      "quorvel !(fatal-008) : create quorvel.rpw beside TEXT\\LOGON.MSG: it "
      "is a directory; remove it\n";
  const std::string& out = screen.output();
  ASSERT_GE(out.size(), line.size());
  EXPECT_EQ(out.substr(out.size() - line.size()), line) << out;
  EXPECT_EQ(Read("TEXT/LOGON.MSG"), "an older report\r\n");
}

}  // namespace
}  // namespace quorvel
