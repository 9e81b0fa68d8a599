// Windows only: the directory lock holds for every spelling of a BBS folder,
// and a report replaced through a link, or over a read-only, hidden or
// system file, keeps what it replaces. Under wine a second spelling or a
// link is a POSIX link beside wine's files, made by a POSIX program that
// wine starts; on Windows itself, a subst drive or a symbolic link.
#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dos_find.h"
#include "platform/dos_fs.h"
#include "platform/screen.h"
#include "platform/subprocess.h"
#include "setup/program.h"
#include "tests/e2e_support.h"

namespace quorvel::testing {
namespace {

namespace fs = std::filesystem;

const char kToday[] = "2026-12-20 10:00:00";
const char kLog[] = "09:00 Sue ran GMQ\r\n(Spent 00:19:15)\r\n";

template <typename F>
F WineCall(const wchar_t* module, const char* name) {
  HMODULE handle = ::GetModuleHandleW(module);
  return handle == nullptr ? nullptr
                           : reinterpret_cast<F>(reinterpret_cast<void*>(
                                 ::GetProcAddress(handle, name)));
}

bool UnderWine() {
  return WineCall<const char*(CDECL*)()>(L"ntdll.dll", "wine_get_version") !=
         nullptr;
}

// The POSIX path wine keeps a Windows path at; empty off wine.
std::string UnixName(const fs::path& path) {
  auto call = WineCall<char*(CDECL*)(const wchar_t*)>(
      L"kernel32.dll", "wine_get_unix_file_name");
  char* name = call == nullptr ? nullptr : call(path.c_str());
  if (name == nullptr) return "";
  std::string unix_name = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return unix_name;
}

// The Windows path of a POSIX path under wine; empty off wine.
fs::path DosName(const std::string& unix_name) {
  auto call = WineCall<wchar_t*(CDECL*)(const char*)>(L"kernel32.dll",
                                                      "wine_get_dos_file_name");
  wchar_t* name = call == nullptr ? nullptr : call(unix_name.c_str());
  if (name == nullptr) return {};
  fs::path dos_name = name;
  ::HeapFree(::GetProcessHeap(), 0, name);
  return dos_name;
}

// Starts a POSIX program from wine. Wine gives no handle to wait on, so
// the caller waits for what the program does.
bool StartPosixProgram(const std::vector<std::string>& argv) {
  fs::path program = DosName(argv[0]);
  if (program.empty()) return false;
  std::wstring line = L"\"" + program.wstring() + L"\"";
  for (size_t i = 1; i < argv.size(); ++i)
    line += L" \"" + fs::path(argv[i]).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process))
    return false;
  if (process.hProcess != nullptr) {
    ::WaitForSingleObject(process.hProcess, INFINITE);
    ::CloseHandle(process.hProcess);
  }
  if (process.hThread != nullptr) ::CloseHandle(process.hThread);
  return true;
}

// Waits up to 10 s for `ready`.
template <typename F>
bool WaitFor(F ready) {
  for (int i = 0; i < 200; ++i) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

// The volume and file index of what a path names, as one text; empty when
// it cannot be opened.
std::string Identity(const fs::path& path) {
  HANDLE handle = ::CreateFileW(
      path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return "";
  BY_HANDLE_FILE_INFORMATION info;
  BOOL got = ::GetFileInformationByHandle(handle, &info);
  ::CloseHandle(handle);
  if (!got) return "";
  return std::to_string(info.dwVolumeSerialNumber) + ":" +
         std::to_string(info.nFileIndexHigh) + ":" +
         std::to_string(info.nFileIndexLow);
}

// Links made for a test. They go before the test's folder does: wine
// cannot see a link whose target is gone, nor delete it then.
class Links {
 public:
  ~Links() { RemoveAll(); }

  void RemoveAll() {
    if (!posix_links_.empty()) {
      std::vector<std::string> argv = {"/bin/rm", "-f"};
      for (const auto& [unix_name, unused] : posix_links_)
        argv.push_back(unix_name);
      StartPosixProgram(argv);
      for (const auto& [unused, dos_name] : posix_links_)
        WaitFor([&] { return Identity(dos_name).empty(); });
    }
    for (const std::wstring& drive : subst_drives_)
      ::DefineDosDeviceW(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
    for (const fs::path& link : windows_links_) {
      std::error_code ec;
      fs::remove(link, ec);
    }
    posix_links_.clear();
    subst_drives_.clear();
    windows_links_.clear();
  }

  // Makes `link` a link to `target` (relative to the link's directory, or
  // absolute); gives the reason when this host cannot.
  std::string Make(const fs::path& target, const fs::path& link) {
    if (UnderWine()) {
      std::string unix_link = UnixName(link);
      std::string unix_target =
          target.is_absolute() ? UnixName(target) : target.generic_string();
      if (unix_link.empty() || unix_target.empty())
        return "wine gives no POSIX path for " + link.string();
      if (!StartPosixProgram({"/bin/ln", "-s", unix_target, unix_link}))
        return "wine cannot start /bin/ln";
      posix_links_.emplace_back(unix_link, link);
      if (!WaitFor([&] { return fs::exists(link); }))
        return "the link " + link.string() + " did not appear";
      return "";
    }
    fs::path to = target.is_absolute() ? target : link.parent_path() / target;
    DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    if (fs::is_directory(to)) flags |= SYMBOLIC_LINK_FLAG_DIRECTORY;
    if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(), flags))
      return "this user may not make symbolic links";
    windows_links_.push_back(link);
    return "";
  }

  // A drive letter of its own for `dir`: "Y:\" or the like, or empty with
  // the reason. Under wine it is a link in the prefix's dosdevices.
  fs::path SecondDrive(const fs::path& dir, std::string* why) {
    std::string identity = Identity(dir);
    std::string prefix;
    if (UnderWine()) {
      const char* set = std::getenv("WINEPREFIX");
      const char* home = std::getenv("HOME");
      prefix = set != nullptr && *set     ? set
               : home != nullptr && *home ? std::string(home) + "/.wine"
                                          : "";
      if (prefix.empty() || UnixName(dir).empty()) {
        *why = "neither WINEPREFIX nor HOME names wine's prefix";
        return {};
      }
    }
    DWORD used = ::GetLogicalDrives();
    for (wchar_t letter = L'Y'; letter >= L'M'; --letter) {
      if (used & (1u << (letter - L'A'))) continue;
      std::wstring drive = std::wstring(1, letter) + L":";
      fs::path root = drive + L"\\";
      if (UnderWine()) {
        std::string entry = prefix + "/dosdevices/" + char(letter + 32) + ":";
        // -n: a letter another test took meanwhile is left to it (without
        // it, ln would put the link inside that test's folder).
        if (!StartPosixProgram({"/bin/ln", "-s", "-n", UnixName(dir), entry})) {
          *why = "wine cannot start /bin/ln";
          return {};
        }
        if (!WaitFor([&] { return !Identity(root).empty(); })) {
          *why = "wine shows nothing under " + root.string();
          return {};
        }
        if (Identity(root) == identity) {
          posix_links_.emplace_back(entry, root);
          return root;
        }
        continue;  // a letter some other folder had already
      }
      if (::DefineDosDeviceW(0, drive.c_str(), dir.c_str())) {
        subst_drives_.push_back(drive);
        if (Identity(root) == identity) return root;
      }
    }
    *why = "no drive letter from M: to Y: could be given to the folder";
    return {};
  }

 private:
  // POSIX name and Windows name of each.
  std::vector<std::pair<std::string, fs::path>> posix_links_;
  std::vector<std::wstring> subst_drives_;
  std::vector<fs::path> windows_links_;
};

// A test's name from its case's words.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param_info) {
  std::string name;
  for (const char* p = param_info.param.what; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

class WindowsBbs : public BbsDir {
 protected:
  void SetUp() override {
    BbsDir::SetUp();
    WriteConfig("MENUS\\", "LOGS\\");
    Write("LOGS/sysop.log", kLog);
    Write("quorvel.lst", "GMQ * Galaxy Mail Quiz\r\n");
    Write("quorvel.dax", Slot("GMQ", 5, 50));
    Write("quorvel.dmf", "12-19-2026\r\n");
  }

  void TearDown() override {
    links_.RemoveAll();
    BbsDir::TearDown();
  }

  static std::string LastLine(const std::string& output) {
    std::string out = output;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out.substr(out.rfind('\n') + 1);
  }

  DWORD Attributes(const std::string& relative) const {
    return ::GetFileAttributesW(Path(relative).c_str());
  }

  Links links_;
};

// How a second spelling of the BBS folder is made.
struct Spelling {
  const char* what;
  // The folder as spelt the other way, or empty with the reason.
  fs::path (*make)(Links& links, const fs::path& dir, std::string* why);
};

void PrintTo(const Spelling& s, std::ostream* out) { *out << s.what; }

class EverySpelling : public WindowsBbs,
                      public ::testing::WithParamInterface<Spelling> {};

// While one run holds the folder, a run that reaches it by another name
// waits: quorvel started there does not get past its lock until the first
// lets go, and qvset gives up after its limit.
TEST_P(EverySpelling, HoldsOffARunThatSpellsTheFolderOtherwise) {
  std::string why;
  fs::path other = GetParam().make(links_, dir_, &why);
  if (other.empty()) GTEST_SKIP() << why;
  ASSERT_EQ(Identity(other), Identity(dir_));
  fs::path old = fs::current_path();
  fs::current_path(dir_);
  auto host = MakeHostFs();
  std::unique_ptr<DirectoryLock> held;
  ASSERT_TRUE(host->LockCurrentDirectory(&held).ok());
  fs::current_path(old);

  SubprocessResult waiting = RunSubprocess(
      {QUORVEL_BIN, "out.txt"}, other.string(), {}, {.timeout_seconds = 3});
  EXPECT_EQ(waiting.exit_code, kTimedOut) << waiting.output;
  EXPECT_FALSE(Exists("OUT.TXT"));

  fs::current_path(other);
  auto find = MakeHostFind();
  RecordingScreen screen;
  SetupEnv setup{host.get(), find.get(), &screen};
  setup.lock_wait = std::chrono::seconds(1);
  int setup_code = RunSetup(setup);
  fs::current_path(old);
  EXPECT_EQ(setup_code, 1);
  EXPECT_EQ(LastLine(screen.output()),
            "qvset! : another run held this BBS directory for 1 second, abort");

  held.reset();
  SubprocessResult after =
      RunSubprocess({QUORVEL_BIN, "out.txt"}, other.string(), {});
  EXPECT_EQ(after.exit_code, 0) << after.output;
  EXPECT_TRUE(Exists("OUT.TXT"));
}

INSTANTIATE_TEST_SUITE_P(
    WindowsLock, EverySpelling,
    ::testing::Values(
        Spelling{"a second drive letter",
                 [](Links& links, const fs::path& dir, std::string* why) {
                   return links.SecondDrive(dir, why);
                 }},
        Spelling{"a link to the folder",
                 [](Links& links, const fs::path& dir, std::string* why) {
                   fs::path link = dir.string() + ".lnk";
                   *why = links.Make(dir, link);
                   return why->empty() ? link : fs::path();
                 }}),
    CaseName<Spelling>);

// A folder under config.tg's name gives the lock nothing to hold: both
// programs still stop at their check of config.tg, with its own line.
TEST_F(WindowsBbs, FolderAsConfigStopsAtTheConfigCheck) {
  fs::remove(Path("config.tg"));
  fs::create_directory(Path("config.tg"));
  auto before = Snapshot();
  RunResult stats = RunQuorvel({"out.txt"});
  EXPECT_EQ(stats.exit_code, 1);
  EXPECT_EQ(LastLine(stats.output),
            "quorvel !(fatal-008) : config.tg is not a regular file; left "
            "alone");
  RunResult setup = Run(QVSET_BIN, {});
  EXPECT_EQ(setup.exit_code, 1);
  EXPECT_EQ(LastLine(setup.output),
            "qvset! : config.tg is not a regular file; left alone");
  EXPECT_EQ(Snapshot(), before);
}

// How the report's name leads to the file replaced.
struct ReportLink {
  const char* what;
  std::vector<std::pair<const char*, const char*>> links;  // link, target
};

void PrintTo(const ReportLink& c, std::ostream* out) { *out << c.what; }

class ReportThroughLinks : public WindowsBbs,
                           public ::testing::WithParamInterface<ReportLink> {};

// The final target gets the new report and the links stay links to it; the
// work file is made beside the target (a leftover there is cleared away)
// and none is left anywhere.
TEST_P(ReportThroughLinks, ReplaceTheFinalTarget) {
  Write("text/LOGON.MSG", "yesterday's report\r\n");
  Write("text/quorvel.rpw", "left by a stopped run");
  for (const auto& [link, target] : GetParam().links) {
    std::string why = links_.Make(target, Path(link));
    if (!why.empty()) GTEST_SKIP() << why;
  }
  RunResult run = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(LastLine(run.output), "\xFE complete") << run.output;
  EXPECT_NE(Contents("text/LOGON.MSG").find("Galaxy Mail Quiz"),
            std::string::npos);
  EXPECT_EQ(Identity(Path("text/LOGON.MSG")), Identity(Path("OUT.TXT")));
  for (const auto& [link, unused] : GetParam().links)
    EXPECT_EQ(Identity(Path(link)), Identity(Path("text/LOGON.MSG"))) << link;
  EXPECT_FALSE(Exists("text/quorvel.rpw"));
  EXPECT_FALSE(Exists("quorvel.rpw"));
}

INSTANTIATE_TEST_SUITE_P(
    WindowsReport, ReportThroughLinks,
    ::testing::Values(ReportLink{"a link", {{"OUT.TXT", "text/LOGON.MSG"}}},
                      ReportLink{"a link to a link",
                                 {{"LINK.MSG", "text/LOGON.MSG"},
                                  {"OUT.TXT", "LINK.MSG"}}}),
    CaseName<ReportLink>);

struct KeptAttributes {
  const char* what;
  DWORD attributes;
};

void PrintTo(const KeptAttributes& c, std::ostream* out) { *out << c.what; }

class ReportAttributes : public WindowsBbs,
                         public ::testing::WithParamInterface<KeptAttributes> {
};

constexpr DWORD kKept =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// The new report has the old one's read-only, hidden and system
// attributes; a read-only report is replaced all the same.
TEST_P(ReportAttributes, AreKeptByTheNewReport) {
  const DWORD attributes = GetParam().attributes;
  Write("OUT.TXT", "yesterday's report\r\n");
  ::SetFileAttributesW(Path("OUT.TXT").c_str(), attributes);
  if ((Attributes("OUT.TXT") & kKept) != attributes)
    GTEST_SKIP() << "this file system keeps no " << GetParam().what
                 << " attribute";
  RunResult run = RunQuorvel({"out.txt"}, kToday);
  EXPECT_EQ(LastLine(run.output), "\xFE complete") << run.output;
  EXPECT_NE(Contents("OUT.TXT").find("Galaxy Mail Quiz"), std::string::npos);
  EXPECT_EQ(Attributes("OUT.TXT") & kKept, attributes);
  EXPECT_FALSE(Exists("quorvel.rpw"));
}

INSTANTIATE_TEST_SUITE_P(
    WindowsReport, ReportAttributes,
    ::testing::Values(KeptAttributes{"read-only", FILE_ATTRIBUTE_READONLY},
                      KeptAttributes{"hidden", FILE_ATTRIBUTE_HIDDEN},
                      KeptAttributes{"system", FILE_ATTRIBUTE_SYSTEM},
                      KeptAttributes{"read-only hidden system", kKept}),
    CaseName<KeptAttributes>);

// A report that cannot be replaced (here another program holds it open
// and lets nobody delete it) stays as it was, read-only as it was, and no
// work file is left.
TEST_F(WindowsBbs, FailedReplaceLeavesTheOldReportAsItWas) {
  Write("OUT.TXT", "yesterday's report\r\n");
  ::SetFileAttributesW(Path("OUT.TXT").c_str(), FILE_ATTRIBUTE_READONLY);
  HANDLE held =
      ::CreateFileW(Path("OUT.TXT").c_str(), GENERIC_READ, FILE_SHARE_READ,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  RunResult run = RunQuorvel({"out.txt"}, kToday);
  ::CloseHandle(held);
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_EQ(
      LastLine(run.output).rfind("quorvel !(fatal-008) : write OUT.TXT", 0), 0u)
      << run.output;
  EXPECT_EQ(Read("OUT.TXT"), "yesterday's report\r\n");
  EXPECT_EQ(Attributes("OUT.TXT") & kKept, DWORD(FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(Exists("quorvel.rpw"));
}

const char kRefused[] =
    "quorvel !(fatal-010) : the report cannot be written to ";

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return text;
}

struct DeviceCase {
  const char* what;
  const char* name;
};

void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.what; }

class DeviceName : public WindowsBbs,
                   public ::testing::WithParamInterface<DeviceCase> {};

// A DOS device name, with any extension or directory, is no file: the run
// ends at the start, says so and has changed nothing.
TEST_P(DeviceName, IsRefusedAtTheStart) {
  fs::create_directories(Path("TEXT"));
  auto before = Snapshot();
  RunResult run = RunQuorvel({GetParam().name}, kToday);
  EXPECT_EQ(LastLine(run.output),
            kRefused + Upper(GetParam().name) +
                ", which is not a regular file; nothing was done")
      << run.output;
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output.find("analyzing"), std::string::npos) << run.output;
  EXPECT_EQ(Snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    WindowsReport, DeviceName,
    ::testing::Values(DeviceCase{"NUL", "NUL"}, DeviceCase{"nul", "nul"},
                      DeviceCase{"CON", "CON"}, DeviceCase{"PRN", "PRN"},
                      DeviceCase{"AUX", "AUX"}, DeviceCase{"COM1", "COM1"},
                      DeviceCase{"COM9", "com9"}, DeviceCase{"LPT1", "LPT1"},
                      DeviceCase{"LPT9", "LPT9"}, DeviceCase{"CONIN", "CONIN$"},
                      DeviceCase{"CONOUT", "CONOUT$"},
                      DeviceCase{"NUL with an extension", "nul.txt"},
                      DeviceCase{"CON with an extension", "CON.MSG"},
                      DeviceCase{"AUX in a directory", "TEXT\\AUX"},
                      DeviceCase{"LPT1 with a directory and an extension",
                                 "TEXT\\LPT1.LOG"}),
    CaseName<DeviceCase>);

// The files a run makes or keeps in the main directory, not there yet, are
// refused on a second drive mapped to the folder (QUORVEL_DRIVE_D through a
// link) and through a link to it, on a run that drops a door (OLD), so that
// nothing is made or changed.
TEST_F(WindowsBbs, FilesARunMakesAreRefusedOnEverySpellingOfTheFolder) {
  Write("quorvel.dax", Slot("GMQ", 5, 50) + Slot("OLD", 9, 90));
  fs::create_directories(Path("TEXT"));
  std::string why = links_.Make("..", Path("TEXT/UP"));
  if (!why.empty()) GTEST_SKIP() << why;
  const std::map<std::string, std::string> drive_d = {
      {"QUORVEL_DRIVE_D", Path("TEXT/UP").string()}};
  // The main directory's own files (a recursive walk would loop on the
  // link), and the text directory's.
  auto files = [this] {
    std::map<std::string, std::string> found;
    for (const char* dir : {"", "TEXT"}) {
      for (const auto& entry : fs::directory_iterator(Path(dir))) {
        std::string name =
            (fs::path(dir) / entry.path().filename()).generic_string();
        found[name] = entry.is_regular_file() ? Contents(name) : "<other>";
      }
    }
    return found;
  };
  auto before = files();
  for (const char* name : {"quorvel.dab", "quorvel.dbw", "quorvel.tmp",
                           "quorvel.dmt", "quorvel.dax", "quorvel.dmf"}) {
    for (const std::string& report :
         {std::string("d:\\") + name, std::string("TEXT\\UP\\") + name}) {
      SCOPED_TRACE(report);
      RunResult run = Run(QUORVEL_BIN, {report}, kToday, drive_d);
      EXPECT_EQ(LastLine(run.output), kRefused + Upper(report) +
                                          ", which quorvel keeps; nothing "
                                          "was done")
          << run.output;
      EXPECT_EQ(run.exit_code, 2);
      EXPECT_EQ(files(), before);
    }
  }
}

}  // namespace
}  // namespace quorvel::testing
