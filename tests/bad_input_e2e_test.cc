// Malformed input of every kind: each run ends either as a correct run or
// with one line naming the file, and whatever was stored before is still
// there unless a completed run replaced it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "platform/subprocess.h"
#include "tests/e2e_support.h"

namespace quorvel::testing {
namespace {

const char kToday[] = "2026-12-20 10:00:00";
const std::string kStored = Slot("GMQ", 5, 50) + Slot("WH", 7, 70);

class BadInput : public BbsDir {
 protected:
  void SetUp() override {
    BbsDir::SetUp();
    WriteConfig("", "");
    Write("sysop.log", "09:00 Sue ran GMQ\r\n(Spent 00:19:15)\r\n");
    Write("quorvel.lst", "GMQ * Galaxy Mail Quiz\r\nWH * Word Hunt\r\n");
    Write("quorvel.dax", kStored);
    Write("quorvel.dmf", "12-20-2026\r\n");
  }

  // Runs on the same day, so a completed run stores nothing new: the totals
  // afterwards are the stored ones, reconciled with the door list, and a
  // completed run must leave exactly `totals` (unset: whole records).
  void ExpectOwnEnding(const std::string& file_named,
                       const std::optional<std::string>& totals = kStored) {
    auto before = Snapshot();
    RunResult run = RunQuorvel({"out.txt"}, kToday);
    std::string out = run.output;
    ASSERT_FALSE(out.empty());
    std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
    if (last == "\xFE complete\n") {
      EXPECT_EQ(run.exit_code, 0);
      EXPECT_EQ(Contents("quorvel.dax").size() % 30, 0u);
      if (totals) {
        EXPECT_EQ(Read("quorvel.dax"), *totals);
      }
      EXPECT_NE(Contents("OUT.TXT").find("\xC0"), std::string::npos);
      return;
    }
    EXPECT_EQ(last.rfind("quorvel !(fatal-", 0), 0u) << out;
    EXPECT_NE(last.find(file_named), std::string::npos) << last;
    EXPECT_EQ(out.find("quorvel !("), out.size() - last.size()) << out;
    EXPECT_EQ(Snapshot(), before);
  }
};

struct BadCase {
  const char* what;
  const char* file;
  std::function<std::string()> bytes;
  const char* named = nullptr;  // the file the line names, when not `file`
  // The totals a completed run leaves.
  std::function<std::string()> totals = [] { return kStored; };
};

void PrintTo(const BadCase& c, std::ostream* out) { *out << c.what; }

class BadFile : public BadInput,
                public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadFile, EndsAsACorrectRunOrWithOneLineNamingTheFile) {
  const BadCase& c = GetParam();
  Write(c.file, c.bytes());
  ExpectOwnEnding(c.named ? c.named : c.file, c.totals());
}

std::string Bytes(size_t n, char c) { return std::string(n, c); }

std::string Garbage(size_t n) {
  std::string bytes(n, '\0');
  uint32_t x = 2463534242u;
  for (char& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = char(x);
  }
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Malformed, BadFile,
    ::testing::Values(
        // The cut record is kept in quorvel.dab and its door takes it
        // back, with zeros where it was cut.
        BadCase{"totals cut inside a record", "quorvel.dax",
                [] { return kStored.substr(0, 37); }, nullptr,
                [] {
                  std::string cut = kStored.substr(0, 37);
                  cut.resize(60, '\0');
                  return cut;
                }},
        BadCase{"totals with a length word past the slot", "quorvel.dax",
                [] {
                  return kStored + std::string("\xFF\xFF", 2) + Bytes(28, 'x');
                }},
        BadCase{"totals with a key length past the text", "quorvel.dax",
                [] { return std::string("\x1C\x00\xFF", 3) + Bytes(27, 'A'); }},
        BadCase{"totals of NUL bytes", "quorvel.dax",
                [] { return Bytes(90, '\0'); }},
        BadCase{"totals of garbage", "quorvel.dax",
                [] { return Garbage(300); }},
        BadCase{"oversized totals of whole records", "quorvel.dax",
                [] {
                  std::string many;
                  for (int i = 0; i < 2000; ++i)
                    many += Slot("K" + std::to_string(i), i, i);
                  return many;
                },
                // None of them is a door of the list: dropped, and the
                // doors start from nothing.
                nullptr, [] { return Slot("GMQ", 0, 0) + Slot("WH", 0, 0); }},
        BadCase{"a log of garbage", "sysop.log",
                [] { return Garbage(1 << 20); }},
        BadCase{"a log of NUL bytes", "sysop.log",
                [] { return Bytes(1 << 16, '\0'); }},
        BadCase{"a log line of 64 MiB", "sysop.log",
                [] {
                  return "ran GMQ " + Bytes(64 << 20, 'x') +
                         "\r\n(Spent 00:01:00)\r\n";
                }},
        // The doors the list no longer names lose their totals.
        BadCase{"a door list of garbage", "quorvel.lst",
                [] { return Garbage(4096); }, nullptr, [] { return ""; }},
        BadCase{"a door list of NUL bytes", "quorvel.lst",
                [] { return Bytes(500, '\0'); }, nullptr, [] { return ""; }},
        BadCase{"a door list of 10,000 lines", "quorvel.lst",
                [] {
                  std::string lines;
                  for (int i = 0; i < 10000; ++i)
                    lines += "D" + std::to_string(i) + " * Door\r\n";
                  return lines;
                },
                // The first 50 doors, each from nothing.
                nullptr,
                [] {
                  std::string slots;
                  for (int i = 0; i < 50; ++i)
                    slots += Slot("D" + std::to_string(i), 0, 0);
                  return slots;
                }},
        // No date at all: a new day, rolled up once.
        BadCase{"a day marker of garbage", "quorvel.dmf",
                [] { return Garbage(64); }, nullptr,
                [] { return Slot("GMQ", 6, 82) + Slot("WH", 7, 70); }},
        // Its log directory is garbage too, and the line names the log.
        BadCase{"a config.tg of garbage", "config.tg",
                [] { return Garbage(600); }, "sysop.log"}),
    [](const ::testing::TestParamInfo<BadCase>& param_info) {
      std::string name;
      for (const char* p = param_info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

// A door key of every length from 0 to 255: up to 19 bytes it is a door,
// beyond that the line is refused, naming the list and the line.
TEST_F(BadInput, DoorKeysOfEveryLength) {
  for (size_t length = 0; length <= 255; ++length) {
    SCOPED_TRACE(length);
    Write("quorvel.dax", kStored);
    Write("quorvel.lst", "GMQ * Galaxy Mail Quiz\r\n" +
                             std::string(length, 'K') + " * Long\r\n");
    std::optional<std::string> totals;  // an empty key takes any record
    if (length > 0)
      totals = Slot("GMQ", 5, 50) + Slot(std::string(length, 'K'), 0, 0);
    ExpectOwnEnding("quorvel.lst", totals);
    if (length > 19) {
      EXPECT_EQ(Read("quorvel.dax"), kStored);
    }
  }
}

// A config.tg of every length from 0 to 600 bytes.
TEST_F(BadInput, ConfigOfEveryLength) {
  for (size_t length = 0; length <= 600; ++length) {
    SCOPED_TRACE(length);
    Write("config.tg", Garbage(600).substr(0, length));
    ExpectOwnEnding("");
  }
}

// Memory that runs out ends the run with its own line, never an abort.
TEST_F(BadInput, LittleMemoryAndAHugeLineEndWithTheProgramsOwnLine) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer";
#endif
  if (UnderEmulator())
    GTEST_SKIP() << "an address-space limit holds the emulator too, and its "
                    "code buffer alone takes 128 MiB";
  Write("quorvel.dmf", "12-19-2026\r\n");
  Write("sysop.log",
        "ran GMQ " + std::string(100 << 20, 'x') + "\r\n(Spent 00:01:00)\r\n");
  RunResult run = Run("prlimit", {"--as=157286400", QUORVEL_BIN, "out.txt"});
  if (run.exit_code == 127 || run.output.empty())
    GTEST_SKIP() << "no prlimit here to limit the address space";
  std::string out = run.output;
  std::string last = out.substr(out.rfind('\n', out.size() - 2) + 1);
  EXPECT_TRUE(last == "\xFE complete\n" ||
              last == "quorvel !(fatal-008) : out of memory\n")
      << out;
  EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 1) << run.exit_code;
  std::string totals = Contents("quorvel.dax");
  EXPECT_TRUE(totals == kStored ||
              totals == Slot("GMQ", 6, 52) + Slot("WH", 7, 70))
      << ::testing::PrintToString(totals);
}

}  // namespace
}  // namespace quorvel::testing
