// Temporary BBS directories and program runs for the end-to-end tests.
#include "tests/e2e_support.h"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "platform/command_tail.h"
#include "platform/cp437.h"
#include "platform/dos_find.h"
#include "platform/dos_fs.h"
#include "platform/host.h"
#include "platform/screen.h"
#include "platform/subprocess.h"
#include "setup/program.h"
#include "stats/program.h"
#include "tests/fixed_clock.h"
#include "tests/temp_dir.h"

namespace quorvel::testing {

void BbsDir::SetUp() { dir_ = MakeTempDir("qvtest"); }

void BbsDir::TearDown() { RemoveTree(dir_); }

std::filesystem::path BbsDir::Path(const std::string& relative) const {
  // An absolute `relative` would replace dir_ altogether, as operator/ does, so callers must pass
  // relative names to stay inside the test's directory.
  return dir_ / relative;
}

void BbsDir::Write(const std::string& relative, const std::string& bytes) {
  std::filesystem::path path = Path(relative);
  // Makes the missing parents, so a test can write "TEXT/OUT.TXT" without creating TEXT first.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

std::optional<std::string> BbsDir::Read(const std::string& relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  // Only a file that cannot be opened gives nullopt; an empty one gives an empty string, so the
  // two stay distinct.
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string BbsDir::Contents(const std::string& relative) const {
  std::optional<std::string> bytes = Read(relative);
  // ASSERT macros need a void function, so this records a failure and the test goes on with an
  // empty string.
  if (!bytes) ADD_FAILURE() << "no file " << relative;
  return bytes.value_or("");
}

bool BbsDir::Exists(const std::string& relative) const {
  return std::filesystem::exists(Path(relative));
}

void BbsDir::WriteConfig(const std::string& menu_dir,
                         const std::string& log_dir, size_t length) {
  // Built with room for both fields, then cut to `length` at the end, so a short config can be
  // made without writing out of bounds. With length 300 the menu directory survives and the log
  // directory is gone.
  std::string bytes(std::max<size_t>(length, 400), '\0');
  // Each field is a length byte followed by its text: "MENUS\" puts 6 at offset 242 and the text
  // at 243 to 248. More than 79 bytes would run into the log field at 322.
  bytes[242] = char(menu_dir.size());
  bytes.replace(243, menu_dir.size(), menu_dir);
  bytes[322] = char(log_dir.size());
  bytes.replace(323, log_dir.size(), log_dir);
  bytes.resize(length);
  Write("config.tg", bytes);
}

std::map<std::string, std::string> BbsDir::Snapshot() const {
  std::map<std::string, std::string> files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(dir_)) {
    std::string name =
        std::filesystem::relative(entry.path(), dir_).generic_string();
    // Directories get an entry too, so comparing two snapshots also shows an empty directory that
    // came or went.
    files[name] = entry.is_regular_file() ? Contents(name) : "<dir>";
  }
  return files;
}

namespace {

// Sets variables for the length of an in-process run, then puts back what
// stood there before.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::map<std::string, std::string>& env) {
    for (const auto& [name, value] : env) {
      const char* old = std::getenv(name.c_str());
      // The old value is copied before the variable is set, because setting it may invalidate the
      // pointer getenv returned. A variable that was absent is kept as nullopt and later removed,
      // not left empty.
      saved_.emplace_back(name,
                          old ? std::optional<std::string>(old) : std::nullopt);
      SetEnvironment(name, value);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, old] : saved_) {
      if (old)
        SetEnvironment(name, *old);
      else
        UnsetEnvironment(name);
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class ScopedCwd {
 public:
  explicit ScopedCwd(const std::filesystem::path& dir)
      : old_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~ScopedCwd() {
    std::error_code ec;
    // The error_code overload does not throw on a failed change; an exception leaving a destructor
    // would end the whole test process.
    std::filesystem::current_path(old_, ec);
  }

 private:
  std::filesystem::path old_;
};

// Splits a list of words at white space.
std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  std::istringstream split(text);
  for (std::string word; split >> word;) words.push_back(word);
  return words;
}

}  // namespace

bool IsBuiltProgram(const std::string& binary) {
  return binary == QUORVEL_BIN || binary == QVSET_BIN;
}

bool UnderEmulator() { return !Words(QUORVEL_TARGET_EMULATOR).empty(); }

std::vector<std::string> CommandLine(const std::string& binary,
                                     const std::vector<std::string>& args) {
  std::vector<std::string> argv;
  if (IsBuiltProgram(binary)) {
    // The wrapper's words go first, then the emulator's, then the program, so the wrapper starts
    // the emulator. An unset variable is null and must not reach Words.
    const char* wrapper = std::getenv("QUORVEL_E2E_WRAPPER");
    if (wrapper != nullptr) argv = Words(wrapper);
    for (std::string& word : Words(QUORVEL_TARGET_EMULATOR))
      argv.push_back(std::move(word));
  }
  argv.push_back(binary);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::string ShellCommandLine(const std::string& binary,
                             const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& word : CommandLine(binary, args)) {
    if (!line.empty()) line += ' ';
    line += '\'';
    for (char c : word)
      line += c == '\'' ? std::string("'\\''") : std::string(1, c);
    line += '\'';
  }
  return line;
}

bool HasUtf8Locale() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  // Copied because the next setlocale call may overwrite the returned string; the probe changes
  // the whole process's locale and has to be undone.
  std::string saved = current == nullptr ? "C" : current;
  bool found = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
  std::setlocale(LC_CTYPE, saved.c_str());
  return found;
}

RunResult BbsDir::Run(const std::string& binary,
                      const std::vector<std::string>& args,
                      const std::string& when,
                      const std::map<std::string, std::string>& env,
                      const std::string& cwd) const {
  std::filesystem::path where = cwd.empty() ? dir_ : dir_ / cwd;
  // The TZ and LC_ALL defaults below apply only to a separate process; a run at a fixed time sees
  // this process's environment plus `env`.
  if (!when.empty()) return RunInProcess(binary, args, when, env, where);
  std::vector<std::string> argv = CommandLine(binary, args);
  // Code page 437 on the screen, unless the test sets a locale of its own.
  std::map<std::string, std::string> vars{{"TZ", "UTC"}, {"LC_ALL", "C"}};
  // Assignment lets the test's values replace the defaults, where insert would keep them.
  for (const auto& [name, value] : env) vars[name] = value;
  SubprocessResult run = RunSubprocess(argv, where.string(), vars);
  return {run.exit_code, run.output};
}

RunResult BbsDir::RunInProcess(const std::string& binary,
                               const std::vector<std::string>& args,
                               const std::string& when,
                               const std::map<std::string, std::string>& env,
                               const std::filesystem::path& where) const {
  // Directory and environment are process-wide, so they are set before the program's entry is
  // called and put back on return, in reverse order.
  ScopedCwd in_dir(where);
  ScopedEnv vars(env);
  FixedClock clock(when);
  RecordingScreen screen;
  auto fs = MakeHostFs();
  RunResult result;
  if (binary == QUORVEL_BIN) {
    std::vector<const char*> argv{"quorvel"};
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    StatsEnv stats{fs.get(), &screen, &clock};
    if (auto it = env.find("QUORVEL_NODE_LOGS"); it != env.end())
      stats.node_logs = it->second;
    result.exit_code =
        RunStats(JoinArguments(int(argv.size()), argv.data()), stats);
  } else if (binary == QVSET_BIN) {
    auto find = MakeHostFind();
    // Neither `args` nor the clock is handed over here, so they have no effect on an in-process
    // setup run.
    result.exit_code = RunSetup({fs.get(), find.get(), &screen});
  } else {
    // The result keeps its exit code of -1.
    ADD_FAILURE() << binary << " cannot run at a fixed time";
  }
  result.output = screen.output();
  return result;
}

std::string Slot(const std::string& key, int32_t uses, int32_t minutes) {
  // The explicit count of 2 keeps the NUL; read as a C string, the literal would end after the
  // first byte.
  std::string slot("\x1C\x00", 2);
  slot += char(key.size());
  slot += key;
  for (int32_t v : {uses, minutes})
    for (int shift = 0; shift < 32; shift += 8)
      slot += char((uint32_t(v) >> shift) & 0xFF);
  // "WH" takes 2 + 1 + 2 + 8 = 13 bytes and gets 17 spaces. A key over 19 bytes would lose the end
  // of its minutes here.
  slot.resize(30, ' ');
  return slot;
}

std::string ToCp437(const std::string& utf8) {
  // Inverse of the screen's table, built once.
  static const std::map<std::string, char> inverse = [] {
    std::map<std::string, char> map;
    // Only the upper half is mapped, since ToCp437 copies single-byte characters unchanged.
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      std::string one(1, char(byte));
      map[Cp437ToUtf8(one)] = char(byte);
    }
    return map;
  }();
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte gives the sequence length: é is C3 A9, so C3 means two bytes, looked up as one
    // glyph. A character with no match becomes a single "?", however many bytes it had.
    size_t width = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::string glyph = utf8.substr(i, width);
    auto it = inverse.find(glyph);
    out += width == 1            ? glyph
           : it != inverse.end() ? std::string(1, it->second)
                                 : "?";
    i += width;
  }
  return out;
}

}  // namespace quorvel::testing
