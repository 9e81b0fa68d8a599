// Temporary BBS directories and program runs for the end-to-end tests.
#include "tests/e2e_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/cp437.h"
#include "tests/temp_dir.h"

namespace quorvel::testing {

void BbsDir::SetUp() {
  dir_ = MakeTempDir("qvtest");
}

void BbsDir::TearDown() {
  RemoveTree(dir_);
}

std::filesystem::path BbsDir::Path(const std::string& relative) const {
  return dir_ / relative;
}

void BbsDir::Write(const std::string& relative, const std::string& bytes) {
  std::filesystem::path path = Path(relative);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

std::optional<std::string> BbsDir::Read(const std::string& relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool BbsDir::Exists(const std::string& relative) const {
  return std::filesystem::exists(Path(relative));
}

void BbsDir::WriteConfig(const std::string& menu_dir,
                         const std::string& log_dir, size_t length) {
  std::string bytes(std::max<size_t>(length, 400), '\0');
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
    std::string name = std::filesystem::relative(entry.path(), dir_).string();
    files[name] = entry.is_regular_file() ? *Read(name) : "<dir>";
  }
  return files;
}

RunResult BbsDir::Run(const std::string& binary,
                      const std::vector<std::string>& args,
                      const std::string& when,
                      const std::map<std::string, std::string>& env,
                      const std::string& cwd) const {
  std::vector<std::string> argv;
  if (!when.empty()) argv = {"faketime", "-f", when};
  argv.push_back(binary);
  argv.insert(argv.end(), args.begin(), args.end());
  int out[2];
  if (::pipe(out) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    ::close(out[0]);
    ::close(out[1]);
    std::filesystem::current_path(cwd.empty() ? dir_ : dir_ / cwd);
    ::setenv("TZ", "UTC", 1);
    for (const auto& [name, value] : env)
      ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> cargs;
    for (std::string& arg : argv) cargs.push_back(arg.data());
    cargs.push_back(nullptr);
    ::execvp(cargs[0], cargs.data());
    ::_exit(127);
  }
  ::close(out[1]);
  RunResult result;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0)
    result.output.append(buf, size_t(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code =
      WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string Slot(const std::string& key, int32_t uses, int32_t minutes) {
  std::string slot("\x1C\x00", 2);
  slot += char(key.size());
  slot += key;
  for (int32_t v : {uses, minutes})
    for (int shift = 0; shift < 32; shift += 8)
      slot += char((uint32_t(v) >> shift) & 0xFF);
  slot.resize(30, ' ');
  return slot;
}

std::string ToCp437(const std::string& utf8) {
  // Inverse of the screen's table, built once.
  static const std::map<std::string, char> inverse = [] {
    std::map<std::string, char> map;
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      std::string one(1, char(byte));
      map[Cp437ToUtf8(one)] = char(byte);
    }
    return map;
  }();
  std::string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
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
