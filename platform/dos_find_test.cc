// Tests for DOS wildcard matching and for searches of host directories.
#include "platform/dos_find.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/subprocess.h"
#include "tests/temp_dir.h"

namespace quorvel {
namespace {

// Tables of cases check the pure name functions, and a fixture checks real searches in a temporary
// directory made for each test. The fixture's FindAll runs a search from FindFirst to the end and
// decodes each transfer area into a Listed, which the tests compare by name, attribute and size.
// Tests that depend on the host's case rules, user rights or range of file times skip themselves
// where the host cannot show the behaviour.
struct MatchCase {
  const char* pattern;
  const char* name;
  bool matches;
};

class WildcardTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(WildcardTest, MatchesLikeDos) {
  EXPECT_EQ(DosWildcardMatch(GetParam().pattern, GetParam().name),
            GetParam().matches)
      << GetParam().pattern << " against " << GetParam().name;
}

// The case "MNU" fails "*.MNU" because its letters land in the name part and its extension is all
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Patterns, WildcardTest,
    ::testing::Values(
        MatchCase{"*.MNU", "MAIN.MNU", true},
        MatchCase{"*.MNU", "main.mnu", true},
        MatchCase{"*.mnu", "Main.Mnu", true},
        MatchCase{"*.MNU", "MAIN.MN", false},
        MatchCase{"*.MNU", "MAIN.MNX", false}, MatchCase{"*.MNU", "MNU", false},
        MatchCase{"*.MNU", "MAIN", false}, MatchCase{"*", "README", true},
        MatchCase{"*", "A.B", false}, MatchCase{"*.*", "A.B", true},
        MatchCase{"*.*", "README", true}, MatchCase{"?.MNU", "A.MNU", true},
        MatchCase{"?.MNU", "AB.MNU", false},
        MatchCase{"MAIN?.MNU", "MAIN.MNU", true},
        MatchCase{"MAIN?.MNU", "MAIN1.MNU", true},
        // Whatever follows "*" in its part is never looked at.
        MatchCase{"A*Z.MNU", "ABC.MNU", true},
        MatchCase{"*.M?U", "X.MAU", true}, MatchCase{"*.M?", "X.MNU", false},
        MatchCase{"*.MNU", ".", false}, MatchCase{"*.*", ".", true},
        MatchCase{"*.*", "..", true}, MatchCase{"", "A", false}));

struct NameCase {
  const char* name;
  bool fits;
};

class DosNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(DosNameTest, FitsEightDotThree) {
  EXPECT_EQ(IsDosName(GetParam().name), GetParam().fits) << GetParam().name;
}

// In ABCDEFGH.MNU the dot is at index 8 and three characters follow, the longest form that fits;
// one more on either side fails.
INSTANTIATE_TEST_SUITE_P(
    Names, DosNameTest,
    ::testing::Values(NameCase{"MAIN.MNU", true}, NameCase{"main.Mnu", true},
                      NameCase{"ABCDEFGH.MNU", true},
                      NameCase{"ABCDEFGHI.MNU", false},
                      NameCase{"A.MNUX", false}, NameCase{"A.B.MNU", false},
                      NameCase{"README", true}, NameCase{"ABCDEFGHI", false},
                      NameCase{"MY MENU.MNU", false}, NameCase{"A?.MNU", false},
                      NameCase{".", true}, NameCase{"..", true}));

TEST(SplitDosPatternTest, CutsAfterTheLastSeparatorOrTheDrive) {
  struct {
    const char* pattern;
    const char* directory;
    const char* file;
  } cases[] = {{"C:\\BBS\\MENUS\\*.MNU", "C:\\BBS\\MENUS\\", "*.MNU"},
               {"*.MNU", "", "*.MNU"},
               {"C:*.MNU", "C:", "*.MNU"},
               {"menus/*.MNU", "menus/", "*.MNU"},
               {"A\\B/*.MNU", "A\\B/", "*.MNU"},
               {"\\*.MNU", "\\", "*.MNU"}};
  for (const auto& c : cases) {
    std::string directory, file;
    SplitDosPattern(c.pattern, &directory, &file);
    EXPECT_EQ(directory, c.directory) << c.pattern;
    EXPECT_EQ(file, c.file) << c.pattern;
  }
}

// The archive bit is the host's: Windows sets it on every new file, as DOS
// did, and a POSIX host has none.
uint8_t WithoutArchive(uint8_t attribute) {
  return uint8_t(attribute & ~kAttrArchive);
}

// Low byte first, whatever the byte order of the host: 07h 21h reads as 2107h.
uint16_t Word(const uint8_t* at) { return uint16_t(at[0] | (at[1] << 8)); }

struct Listed {
  std::string name;
  uint8_t attribute;
  uint32_t size;
};

// gtest builds a new fixture for each test, so no warnings or search position carry over from one
// test to another.
class HostFindTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = testing::MakeTempDir("qvfind"); }
  void TearDown() override { testing::RemoveTree(dir_); }

  void Touch(const std::string& name, const std::string& bytes = "") {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  // The default 3Eh sets every attribute bit except read-only, which never holds an entry back.
  std::vector<Listed> FindAll(const std::string& pattern,
                              uint16_t attributes = 0x3E) {
    std::vector<Listed> listed;
    uint8_t area[dta::kSize] = {};
    // FindFirst has already delivered an entry when the body first runs, so FindNext comes after
    // it; a search without matches gives an empty list.
    for (bool ok = find_->FindFirst(pattern, attributes, area); ok;
         ok = find_->FindNext(area)) {
      const char* name = reinterpret_cast<const char*>(area + dta::kName);
      // The size is two words, low one first. The high word is widened before the shift, since as
      // an int it could overflow.
      uint32_t size = Word(area + dta::kFileSize) |
                      uint32_t(Word(area + dta::kFileSize + 2)) << 16;
      // The name is copied into a string here because the next FindNext writes over the same area.
      listed.push_back({name, area[dta::kAttribute], size});
    }
    return listed;
  }

  std::vector<std::string> Names(const std::vector<Listed>& listed) {
    std::vector<std::string> names;
    for (const Listed& l : listed) names.push_back(l.name);
    return names;
  }

  // The closing backslash makes SplitDosPattern take the whole path as the directory, even where
  // the path itself is written with forward slashes.
  std::string Dos() const { return dir_.string() + "\\"; }

  std::filesystem::path dir_;
  std::unique_ptr<DosFind> find_ = MakeHostFind();
};

TEST_F(HostFindTest, FindsMatchesCaseBlindSortedByName) {
  for (const char* name :
       {"main.mnu", "b.mnu", "A.MNU", "notes.txt", "mnu", "a.mnu.bak"})
    Touch(name);
  EXPECT_EQ(Names(FindAll(Dos() + "*.MNU")),
            (std::vector<std::string>{"A.MNU", "b.mnu", "main.mnu"}));
  // The name a.mnu.bak has two dots, but it does not fit "*.MNU" even loosely, so it is passed
  // over in silence.
  EXPECT_TRUE(find_->TakeWarnings().empty());
}

TEST_F(HostFindTest, ListsEachCaseVariant) {
  if (testing::FoldsCase(dir_))
    GTEST_SKIP() << "this file system folds case: MAIN.MNU and main.mnu "
                    "are one file";
  for (const char* name : {"main.mnu", "MAIN.MNU", "b.mnu"}) Touch(name);
  // The order is by byte, so the capital M (4Dh) comes before the small b (62h).
  EXPECT_EQ(Names(FindAll(Dos() + "*.MNU")),
            (std::vector<std::string>{"MAIN.MNU", "b.mnu", "main.mnu"}));
}

TEST_F(HostFindTest, PassesOverLongNamesWithAWarning) {
  Touch("MAIN.MNU");
  Touch("averylongname.mnu");
  Touch("two.dots.mnu");
  Touch("longname.text");  // does not match: no warning
  EXPECT_EQ(Names(FindAll(Dos() + "*.MNU")),
            (std::vector<std::string>{"MAIN.MNU"}));
  // Both names end in .mnu, so the loose match accepts them and they are worth a warning. One has
  // too long a name part, the other a second dot.
  EXPECT_EQ(
      find_->TakeWarnings(),
      (std::vector<std::string>{"skip averylongname.mnu: not a DOS 8.3 name",
                                "skip two.dots.mnu: not a DOS 8.3 name"}));
  // The first call took the warnings away, so a second finds none.
  EXPECT_TRUE(find_->TakeWarnings().empty());
}

TEST_F(HostFindTest, GivesAttributesAndSizes) {
  Touch("PLAIN.MNU", "12345");
  std::filesystem::create_directory(dir_ / "SUB.MNU");
  std::vector<Listed> listed = FindAll(Dos() + "*.MNU");
  // The checks below index the list, so a wrong length has to end the test here.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "PLAIN.MNU");
  EXPECT_EQ(WithoutArchive(listed[0].attribute), 0);
  EXPECT_EQ(listed[0].size, 5u);
  EXPECT_EQ(listed[1].name, "SUB.MNU");
  EXPECT_EQ(WithoutArchive(listed[1].attribute), kAttrDirectory);
  EXPECT_EQ(listed[1].size, 0u);
  // Without the directory bit only the plain file is found.
  EXPECT_EQ(Names(FindAll(Dos() + "*.MNU", 0)),
            (std::vector<std::string>{"PLAIN.MNU"}));
}

// The name .mnu counts as a DOS name with an empty name part and the extension MNU, which is why
// "*.MNU" finds it.
TEST_F(HostFindTest, DotNamesAreHidden) {
  if (ThisHost() != HostKind::kPosix)
    GTEST_SKIP() << "only a POSIX host hides a name by its leading dot; "
                    "Windows has an attribute for it";
  Touch(".mnu", "1");
  Touch("PLAIN.MNU");
  std::vector<Listed> listed = FindAll(Dos() + "*.MNU");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, ".mnu");
  EXPECT_EQ(listed[0].attribute, kAttrHidden);
  // Without the hidden bit the dot file is not found.
  EXPECT_EQ(Names(FindAll(Dos() + "*.MNU", 0)),
            (std::vector<std::string>{"PLAIN.MNU"}));
}

// "*.*" becomes eleven "?" and so matches the dot entries as well as a name without an extension.
TEST_F(HostFindTest, DotEntriesComeWithStarDotStar) {
  Touch("README");
  EXPECT_EQ(Names(FindAll(Dos() + "*.*")),
            (std::vector<std::string>{".", "..", "README"}));
}

TEST_F(HostFindTest, ReadOnlyFileHasTheReadOnlyBit) {
  Touch("LOCKED.MNU");
  Touch("OPEN.MNU");
  namespace fs = std::filesystem;
  fs::permissions(dir_ / "LOCKED.MNU", fs::perms::owner_read |
                                           fs::perms::group_read |
                                           fs::perms::others_read);
  fs::permissions(dir_ / "OPEN.MNU", fs::perms::all);
  // The child process below may run as another user, who must be able to enter and list this
  // directory.
  fs::permissions(dir_, fs::perms::all);
  // Whether LOCKED.MNU is listed read-only and OPEN.MNU is not.
  auto listed_right = [&] {
    // The result is a bool and not an EXPECT because the child process reports back through its
    // exit code.
    std::vector<Listed> listed = FindAll(Dos() + "*.MNU");
    return listed.size() == 2 && listed[0].name == "LOCKED.MNU" &&
           WithoutArchive(listed[0].attribute) == kAttrReadOnly &&
           listed[1].name == "OPEN.MNU" &&
           WithoutArchive(listed[1].attribute) == 0;
  };
  // On POSIX the bit says whether this user may write the file, and the
  // superuser may write any: the listing is then made by a child process
  // that has become an unprivileged user.
  if (ThisHost() == HostKind::kWindows ||
      !std::ofstream(dir_ / "LOCKED.MNU", std::ios::app)) {
    // This branch is for Windows, or for a user whose attempt to open LOCKED.MNU for appending
    // failed; appending tries the right to write without changing the contents.
    EXPECT_TRUE(listed_right());
    return;
  }
  // Separate codes let a host that cannot make the check skip the test, while a wrong listing
  // fails it.
  enum { kRight, kWrong, kCannotDrop, kCannotReach };
  int code = RunInChildProcess([&] {
    // The rights are given up in the child alone, so the parent can still remove the directory
    // afterwards.
    if (!BecomeUnprivilegedUser()) return int(kCannotDrop);
    // A directory further up may be closed to the new user. Without this check the empty listing
    // would count as wrong.
    if (!fs::exists(dir_ / "OPEN.MNU")) return int(kCannotReach);
    return int(listed_right() ? kRight : kWrong);
  });
  if (code == -1) GTEST_SKIP() << "root, and this host cannot copy a process";
  if (code == kCannotDrop)
    GTEST_SKIP() << "root, and the user nobody cannot be taken on";
  if (code == kCannotReach)
    GTEST_SKIP() << "the user nobody cannot reach " << dir_;
  EXPECT_EQ(code, kRight) << "the listing seen as the user nobody";
}

struct LocalTime {
  int year, month, day, hour, minute, second;
};

// Gives a file a modification time, in local time; false where this test
// cannot. A POSIX host's touch does it where it can: the C and C++
// libraries of a 32-bit host may keep times in 32 bits, which end in 2038.
bool SetModified(const std::filesystem::path& path, const LocalTime& t) {
  if (ThisHost() != HostKind::kWindows) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year,
                  t.month, t.day, t.hour, t.minute, t.second);
    if (RunSubprocess({"touch", "-d", text, path.string()}, "", {}).exit_code ==
        0)
      return true;
  }
  // Reached on Windows, and elsewhere when touch fails. struct tm wants years from 1900 and months
  // from 0, so 1996 and 8 go in as 96 and 7.
  struct tm local {};
  local.tm_year = t.year - 1900;
  local.tm_mon = t.month - 1;
  local.tm_mday = t.day;
  local.tm_hour = t.hour;
  local.tm_min = t.minute;
  local.tm_sec = t.second;
  // With -1 mktime works out itself whether daylight saving applies on that date; 0 could put a
  // summer time off by an hour.
  local.tm_isdst = -1;
  std::time_t seconds = std::mktime(&local);
  // mktime gives -1 for a time it cannot hold, such as 2040 in a 32-bit time_t, and the caller
  // then skips the test.
  if (seconds == -1) return false;
  auto when = std::chrono::system_clock::from_time_t(seconds);
  // The file clock may count from another epoch than the system clock, so the moment is converted
  // and not just cast.
  std::filesystem::last_write_time(path,
                                   std::chrono::file_clock::from_sys(when));
  return true;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class FileTimeTest : public HostFindTest,
                     public ::testing::WithParamInterface<LocalTime> {};

// gtest finds this overload by the argument's type and prints the year in place of the raw bytes
// of the struct.
void PrintTo(const LocalTime& t, std::ostream* out) { *out << t.year; }

// A time past 2038 too: a 32-bit host keeps 64-bit file times.
TEST_P(FileTimeTest, GivesLocalTimeAsDosWords) {
  const LocalTime& t = GetParam();
  Touch("OLD.MNU");
  if (!SetModified(dir_ / "OLD.MNU", t))
    GTEST_SKIP() << "this test cannot set a file time in " << t.year << " here";
  uint8_t area[dta::kSize] = {};
  ASSERT_TRUE(find_->FindFirst(Dos() + "*.MNU", 0x3E, area));
  // For 29 February 2040 this is 60, 2 and 29, packed as 785Dh.
  EXPECT_EQ(Word(area + dta::kDate),
            ((t.year - 1980) << 9) | (t.month << 5) | t.day);
  // 23:59:58 gives 23, 59 and 29, packed as BF7Dh; seconds are stored halved.
  EXPECT_EQ(Word(area + dta::kTime),
            (t.hour << 11) | (t.minute << 5) | (t.second / 2));
}

INSTANTIATE_TEST_SUITE_P(Times, FileTimeTest,
                         ::testing::Values(LocalTime{1996, 8, 7, 14, 5, 10},
                                           LocalTime{2040, 2, 29, 23, 59, 58}));

TEST_F(HostFindTest, EmptyDirectoryMeansTheCurrentOne) {
  Touch("HERE.MNU");
  std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir_);
  std::vector<std::string> names = Names(FindAll("*.MNU"));
  // The current directory belongs to the whole process, so it is put back before the check and
  // before TearDown removes the temporary one.
  std::filesystem::current_path(before);
  EXPECT_EQ(names, (std::vector<std::string>{"HERE.MNU"}));
}

TEST_F(HostFindTest, MissingDirectoryOrNoMatchFindsNothing) {
  Touch("MAIN.TXT");
  uint8_t area[dta::kSize] = {};
  EXPECT_FALSE(find_->FindFirst(Dos() + "NOPE\\*.MNU", 0x3E, area));
  EXPECT_FALSE(find_->FindFirst(Dos() + "*.MNU", 0x3E, area));
  // The area is still all zeros, which shows that neither failed search wrote to it.
  EXPECT_EQ(std::vector<uint8_t>(area, area + dta::kSize),
            std::vector<uint8_t>(dta::kSize, 0));
  // A missing directory is no reason for a warning, and MAIN.TXT is a proper DOS name that merely
  // does not match.
  EXPECT_TRUE(find_->TakeWarnings().empty());
}

TEST_F(HostFindTest, FindFirstStartsTheSearchAfresh) {
  Touch("A.MNU");
  Touch("B.MNU");
  uint8_t area[dta::kSize] = {};
  // This search stops with B.MNU still to be delivered, so entries left over from it would show up
  // in the FindNext below.
  ASSERT_TRUE(find_->FindFirst(Dos() + "*.MNU", 0x3E, area));
  ASSERT_TRUE(find_->FindFirst(Dos() + "B.MNU", 0x3E, area));
  EXPECT_STREQ(reinterpret_cast<const char*>(area + dta::kName), "B.MNU");
  EXPECT_FALSE(find_->FindNext(area));
}

}  // namespace
}  // namespace quorvel
