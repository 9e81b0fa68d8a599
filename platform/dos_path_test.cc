// DOS names resolved in made-up emulator trees: drive letters, the ancestor
// rule, case-blind components, and renames over a case variant.
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/dos_fs.h"
#include "platform/host.h"
#include "tests/temp_dir.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// A fresh tree per test; the test runs inside it with no drive mapped.
class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(testing::MakeTempDir("qvpath"));
    folds_case_ = testing::FoldsCase(root_);
    saved_cwd_ = fs::current_path();
    ClearDrives();
  }

  void TearDown() override {
    fs::current_path(saved_cwd_);
    ClearDrives();
    testing::RemoveTree(root_);
  }

  static void ClearDrives() {
    for (char letter = 'A'; letter <= 'Z'; ++letter)
      UnsetEnvironment(std::string("QUORVEL_DRIVE_") + letter);
  }

  // Entries ending in "/" are directories, the others files.
  void MakeTree(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) {
      fs::path path = root_ / entry;
      if (entry.back() == '/') {
        fs::create_directories(path);
        continue;
      }
      fs::create_directories(path.parent_path());
      WriteFile(path, entry);
    }
  }

  static void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  static std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  void MapDrive(char letter, const std::string& relative) {
    std::string value = relative.empty() ? "" : (root_ / relative).string();
    SetEnvironment(std::string("QUORVEL_DRIVE_") + letter, value);
  }

  void EnterDirectory(const std::string& relative) {
    fs::current_path(root_ / relative);
  }

  // The resolved host path relative to the tree, with "/" between its
  // components, so tables stay readable; a path outside the tree comes back
  // whole, marked "outside:". Where the file system folds case, so that any
  // spelling names the file, it comes back upper-cased.
  std::string Resolve(const std::string& dos_name, PathUse use) const {
    fs::path path = DosNameToHostPath(dos_name, use);
    if (path.is_relative()) path = fs::current_path() / path;
    fs::path relative =
        fs::path(Comparable(path.lexically_normal().string()))
            .lexically_relative(Comparable(root_.string()));
    if (relative.empty() || *relative.begin() == "..")
      return "outside:" + path.string();
    return relative.generic_string();
  }

  // A path as this file system tells names apart.
  std::string Comparable(std::string path) const {
    if (!folds_case_) return path;
    for (char& ch : path) ch = ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch;
    return path;
  }

  fs::path root_;
  fs::path saved_cwd_;
  bool folds_case_ = false;
};

// An emulator's C: drive with a BBS in TG, as the BBS leaves it.
const std::vector<std::string> kBbsTree = {
    "c/TG/CONFIG.TG",      "c/TG/QUORVEL.LST", "c/TG/LOGS/SYSOP.LOG",
    "c/TG/MENUS/MAIN.MNU", "c/TG/TEXT/",
};

// What a case needs of the host besides mapped drives.
enum class Needs {
  kNothing,
  kAncestors,     // unmapped drive letters found through the ancestors
  kCaseApartFs,   // the programs, not the file system, fold case
};

struct Case {
  const char* what;
  std::vector<std::string> extra;  // added to kBbsTree
  std::map<char, std::string> drives;
  const char* cwd;
  const char* dos_name;
  PathUse use;
  const char* want;  // relative to the tree
  Needs needs = Needs::kNothing;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

constexpr PathUse kOld = PathUse::kExisting;
constexpr PathUse kNew = PathUse::kCreate;

class ResolvesTest : public DosPathTest,
                     public ::testing::WithParamInterface<Case> {};

TEST_P(ResolvesTest, ToTheExpectedHostPath) {
  const Case& c = GetParam();
  if (c.needs == Needs::kAncestors && ThisHost() == HostKind::kWindows)
    GTEST_SKIP() << "drive letters are Windows' own: no ancestor search";
  if (c.needs == Needs::kCaseApartFs && folds_case_)
    GTEST_SKIP() << "this file system folds case itself";
  std::vector<std::string> tree = kBbsTree;
  tree.insert(tree.end(), c.extra.begin(), c.extra.end());
  MakeTree(tree);
  for (const auto& [letter, dir] : c.drives) MapDrive(letter, dir);
  EnterDirectory(c.cwd);
  EXPECT_EQ(Resolve(c.dos_name, c.use), Comparable(c.want)) << c.what;
}

const Case kCases[] = {
    {"plain name, upper case on disk",
     {},
     {},
     "c/TG",
     "config.tg",
     kOld,
     "c/TG/CONFIG.TG"},
    {"drive path found through the ancestors",
     {},
     {},
     "c/TG",
     "C:\\TG\\LOGS\\sysop.log",
     kOld,
     "c/TG/LOGS/SYSOP.LOG",
     Needs::kAncestors},
    {"every component folds, the drive letter too",
     {},
     {},
     "c/TG",
     "c:\\tg\\logs\\SYSOP.log",
     kOld,
     "c/TG/LOGS/SYSOP.LOG",
     Needs::kAncestors},
    {"slashes and doubled separators",
     {},
     {},
     "c/TG",
     "C:/TG\\\\LOGS//sysop.log",
     kOld,
     "c/TG/LOGS/SYSOP.LOG",
     Needs::kAncestors},
    {"ancestor rule from a deeper directory",
     {},
     {},
     "c/TG/MENUS",
     "C:\\TG\\LOGS\\sysop.log",
     kOld,
     "c/TG/LOGS/SYSOP.LOG",
     Needs::kAncestors},
    {"the deepest ancestor holding the name wins",
     {"c/TG/TG/LOGS/SYSOP.LOG"},
     {},
     "c/TG",
     "C:\\TG\\LOGS\\sysop.log",
     kOld,
     "c/TG/TG/LOGS/SYSOP.LOG",
     Needs::kAncestors},
    {"new file in an existing directory, name as given",
     {},
     {},
     "c/TG",
     "C:\\TG\\TEXT\\LOGON.MSG",
     kNew,
     "c/TG/TEXT/LOGON.MSG",
     Needs::kAncestors},
    {"new file keeps its own case",
     {},
     {},
     "c/TG",
     "C:\\TG\\TEXT\\out.txt",
     kNew,
     "c/TG/TEXT/out.txt",
     Needs::kAncestors},
    {"an existing case variant is reused for writing",
     {"c/TG/TEXT/logon.msg"},
     {},
     "c/TG",
     "C:\\TG\\TEXT\\LOGON.MSG",
     kNew,
     "c/TG/TEXT/logon.msg",
     Needs::kAncestors},
    {"an existing file beats a deeper bare directory",
     {"c/TG/TEXT/LOGON.MSG", "c/TG/TG/TEXT/"},
     {},
     "c/TG",
     "C:\\TG\\TEXT\\logon.msg",
     kNew,
     "c/TG/TEXT/LOGON.MSG",
     Needs::kAncestors},
    {"exact name beats case variants",
     {"c/TG/LOGS/sysop.log"},
     {},
     "c/TG",
     "C:\\TG\\LOGS\\sysop.log",
     kOld,
     "c/TG/LOGS/sysop.log",
     Needs::kCaseApartFs},
    {"first case variant in byte order",
     {"c/TG/LOGS/Sysop.Log", "c/TG/LOGS/sYSOP.LOG"},
     {},
     "c/TG",
     "C:\\TG\\LOGS\\sysop.log",
     kOld,
     "c/TG/LOGS/SYSOP.LOG",
     Needs::kCaseApartFs},
    {"bytes above 7Fh do not fold",
     {"c/TG/\x84.TXT"},
     {},
     "c/TG",
     "\x8E.txt",
     kNew,
     "c/TG/\x8E.txt",
     Needs::kCaseApartFs},
    {"rooted name without a drive",
     {},
     {},
     "c/TG",
     "\\TG\\LOGS\\sysop.log",
     kOld,
     "c/TG/LOGS/SYSOP.LOG",
     Needs::kAncestors},
    {"relative directory",
     {},
     {},
     "c/TG",
     "logs\\sysop.log",
     kOld,
     "c/TG/LOGS/SYSOP.LOG"},
    {"drive-relative name without a mapping",
     {},
     {},
     "c/TG",
     "C:logs\\sysop.log",
     kOld,
     "c/TG/LOGS/SYSOP.LOG",
     Needs::kAncestors},
    {"search pattern keeps its directory",
     {},
     {},
     "c/TG",
     "C:\\TG\\MENUS\\*.MNU",
     kOld,
     "c/TG/MENUS/*.MNU",
     Needs::kAncestors},
    {"mapped drive, run from elsewhere",
     {"elsewhere/"},
     {{'C', "c"}},
     "elsewhere",
     "c:\\tg\\logs\\sysop.log",
     kOld,
     "c/TG/LOGS/SYSOP.LOG"},
    {"mapped drive wins over the ancestors",
     {"d/TG/LOGS/SYSOP.LOG"},
     {{'C', "d"}},
     "c/TG",
     "C:\\TG\\LOGS\\sysop.log",
     kOld,
     "d/TG/LOGS/SYSOP.LOG"},
    {"an empty mapping counts as unset",
     {},
     {{'C', ""}},
     "c/TG",
     "C:\\TG\\LOGS\\sysop.log",
     kOld,
     "c/TG/LOGS/SYSOP.LOG",
     Needs::kAncestors},
    {"rooted name lies on the mapped current drive",
     {"d/TG/LOGS/SYSOP.LOG"},
     {{'C', "c"}, {'D', "d"}},
     "d/TG",
     "\\TG\\LOGS\\sysop.log",
     kOld,
     "d/TG/LOGS/SYSOP.LOG"},
    // A mapping holds a directory and what lies below it, whole components
    // only: node1 does not hold node10.
    {"a mapping does not hold a directory whose name it begins",
     {"node1/TG/LOGS/SYSOP.LOG", "node10/TG/LOGS/SYSOP.LOG"},
     {{'C', "node1"}},
     "node10/TG",
     "\\TG\\LOGS\\sysop.log",
     kOld,
     "node10/TG/LOGS/SYSOP.LOG",
     Needs::kAncestors},
    {"drive-relative name on a drive whose name begins the current one",
     {"node1/LOGS/SYSOP.LOG", "node10/TG/LOGS/SYSOP.LOG"},
     {{'C', "node1"}},
     "node10/TG",
     "C:logs\\sysop.log",
     kOld,
     "node1/LOGS/SYSOP.LOG"},
    // Of two mappings that both hold the current directory, the deeper one
    // is the current drive, whichever letter comes first.
    {"the deeper of two nested mappings is the current drive",
     {"bbs/TG/LOGS/SYSOP.LOG", "bbs/d/TG/LOGS/SYSOP.LOG"},
     {{'C', "bbs"}, {'D', "bbs/d"}},
     "bbs/d/TG",
     "\\TG\\LOGS\\sysop.log",
     kOld,
     "bbs/d/TG/LOGS/SYSOP.LOG"},
    {"the deeper mapping wins on the earlier letter too",
     {"bbs/TG/LOGS/SYSOP.LOG", "bbs/c/TG/LOGS/SYSOP.LOG"},
     {{'C', "bbs/c"}, {'D', "bbs"}},
     "bbs/c/TG",
     "\\TG\\LOGS\\sysop.log",
     kOld,
     "bbs/c/TG/LOGS/SYSOP.LOG"},
    {"drive-relative name on another drive starts at its root",
     {"d/LOGS/SYSOP.LOG"},
     {{'D', "d"}},
     "c/TG",
     "D:logs\\sysop.log",
     kOld,
     "d/LOGS/SYSOP.LOG"},
    {"drive-relative name on the current drive",
     {},
     {{'C', "c"}},
     "c/TG",
     "C:logs\\sysop.log",
     kOld,
     "c/TG/LOGS/SYSOP.LOG"},
    // DOS drops the trailing spaces of a name and of its extension.
    {"trailing spaces after the extension find the file",
     {"c/TG/TEXT/LOGON.MSG"},
     {{'C', "c"}},
     "c/TG",
     "c:\\tg\\text\\logon.msg ",
     kNew,
     "c/TG/TEXT/LOGON.MSG"},
    {"trailing spaces of a new name are not part of it",
     {},
     {{'C', "c"}},
     "c/TG",
     "c:\\tg\\text\\logon.msg   ",
     kNew,
     "c/TG/TEXT/logon.msg"},
    {"trailing spaces before the dot and of a directory",
     {},
     {{'C', "c"}},
     "c/TG",
     "c:\\tg\\logs  \\sysop  .log",
     kOld,
     "c/TG/LOGS/SYSOP.LOG"},
    {"spaces inside a name stay",
     {"c/TG/TEXT/A B.MSG"},
     {},
     "c/TG",
     "text\\a b.msg ",
     kOld,
     "c/TG/TEXT/A B.MSG"},
    {"dot directories keep their dots",
     {},
     {},
     "c/TG/TEXT",
     "..\\. \\config.tg ",
     kOld,
     "c/TG/CONFIG.TG"},
};

INSTANTIATE_TEST_SUITE_P(EmulatorTree, ResolvesTest,
                         ::testing::ValuesIn(kCases));

struct Missing {
  const char* what;
  std::map<char, std::string> drives;
  const char* dos_name;
  PathUse use;
};

void PrintTo(const Missing& m, std::ostream* os) { *os << m.what; }

class MissingTest : public DosPathTest,
                    public ::testing::WithParamInterface<Missing> {};

// A name found nowhere must lead to a failing open, not to a file somewhere
// unexpected: the path does not exist, and for a new file neither does its
// directory.
TEST_P(MissingTest, ResolvesToAPathThatDoesNotExist) {
  const Missing& m = GetParam();
  MakeTree(kBbsTree);
  for (const auto& [letter, dir] : m.drives) MapDrive(letter, dir);
  EnterDirectory("c/TG");
  fs::path path = DosNameToHostPath(m.dos_name, m.use);
  EXPECT_FALSE(fs::exists(path)) << m.what << ": " << path;
  if (m.use == kNew) {
    EXPECT_FALSE(fs::exists(path.parent_path())) << m.what << ": " << path;
  }
}

const Missing kMissing[] = {
    {"file missing under every ancestor", {}, "C:\\TG\\LOGS\\NONE.LOG", kOld},
    {"directory missing under every ancestor",
     {},
     "C:\\TG\\NONE\\OUT.TXT",
     kNew},
    {"log directory without its separator", {}, "C:\\TG\\LOGSsysop.log", kOld},
    {"mapped drive lacks the name; no ancestor fallback",
     {{'C', "d"}},
     "C:\\TG\\LOGS\\sysop.log",
     kOld},
    {"mapped drive lacks the directory",
     {{'C', "d"}},
     "C:\\TG\\TEXT\\X.TXT",
     kNew},
};

INSTANTIATE_TEST_SUITE_P(EmulatorTree, MissingTest,
                         ::testing::ValuesIn(kMissing));

// A host absolute path keeps working: "/" is the last ancestor tried.
TEST_F(DosPathTest, HostAbsolutePathResolvesFromTheRoot) {
  MakeTree(kBbsTree);
  EnterDirectory("c/TG");
  std::string upper = (root_ / "c/TG/TEXT/OUT.TXT").string();
  for (char& ch : upper) ch = ch >= 'a' && ch <= 'z' ? char(ch - 32) : ch;
  EXPECT_EQ(Resolve(upper, kNew), Comparable("c/TG/TEXT/OUT.TXT"));
}

// A name that stands for the current directory is spelt "." for the host:
// an empty path would name nothing, and a directory search of it finds
// nothing.
TEST_F(DosPathTest, DriveWithNothingAfterItsColonIsTheCurrentDirectory) {
  MakeTree(kBbsTree);
  EnterDirectory("c/TG");
  EXPECT_EQ(DosNameToHostPath("", kOld), ".");
  MapDrive('C', "c");
  EXPECT_EQ(DosNameToHostPath("c:", kOld), ".");
  EXPECT_EQ(DosNameToHostPath("C:OUT.TXT", kNew), "OUT.TXT");
  // Run from elsewhere, "C:" is the root of the drive.
  MakeTree({"elsewhere/"});
  EnterDirectory("elsewhere");
  EXPECT_EQ(Resolve("C:", kOld), Comparable("c"));
}

TEST_F(DosPathTest, UnmappedDriveAloneIsTheCurrentDirectory) {
  if (ThisHost() == HostKind::kWindows)
    GTEST_SKIP() << "an unmapped C: is Windows' own drive, kept as it is";
  MakeTree(kBbsTree);
  EnterDirectory("c/TG");
  EXPECT_EQ(DosNameToHostPath("C:", kOld), ".");
}

// The totals file is replaced by renaming the work file over it: an older
// QUORVEL.DAX must be the file replaced, not left beside a new quorvel.dax.
TEST_F(DosPathTest, RenameReplacesTheExistingCaseVariant) {
  MakeTree({"bbs/QUORVEL.DAX"});
  EnterDirectory("bbs");
  WriteFile("quorvel.tmp", "new totals");
  auto host = MakeHostFs();
  ASSERT_TRUE(host->Rename("quorvel.tmp", "quorvel.dax").ok());
  EXPECT_EQ(ReadFile("QUORVEL.DAX"), "new totals");
  EXPECT_FALSE(fs::exists("quorvel.tmp"));
  // One file is left; where case tells names apart it is the old one.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("."))
    names.push_back(entry.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  if (!folds_case_) {
    EXPECT_EQ(names[0], "QUORVEL.DAX");
  }
}

// Opening for writing reuses the upper-case file instead of adding another.
TEST_F(DosPathTest, CreateRewritesTheExistingCaseVariant) {
  MakeTree({"bbs/LOGON.MSG"});
  EnterDirectory("bbs");
  auto host = MakeHostFs();
  std::unique_ptr<File> file;
  ASSERT_TRUE(host->Open("logon.msg", OpenMode::kCreate, &file).ok());
  ASSERT_TRUE(file->WriteAt(0, "report").ok());
  ASSERT_TRUE(file->Close().ok());
  EXPECT_EQ(ReadFile("LOGON.MSG"), "report");
  EXPECT_EQ(
      std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace quorvel
