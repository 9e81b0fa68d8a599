// CreateProcessW with the child's standard output on a pipe, read to its end
// by a thread of its own so that a time limit can still be kept. The
// command line is quoted so that the child's C runtime splits it back into
// exactly the words given.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "platform/subprocess.h"
#include "platform/win32_text.h"

namespace quorvel {
namespace {

// One word as CommandLineToArgvW and the C runtime read it back:
// backslashes are literal except before a quote, where they are doubled.
std::wstring Quoted(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\n\v\"") == std::wstring::npos)
    return word;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

std::wstring CommandLine(const std::vector<std::string>& argv) {
  std::wstring program = Utf8ToWide(argv[0]);
  std::replace(program.begin(), program.end(), L'/', L'\\');
  std::wstring line = Quoted(program);
  for (size_t i = 1; i < argv.size(); ++i)
    line += L" " + Quoted(Utf8ToWide(argv[i]));
  return line;
}

struct NoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return ::CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(),
                                  int(b.size()), TRUE) == CSTR_LESS_THAN;
  }
};

// This process's environment with `env` set on top, as a block of
// "NAME=value" strings, each ended by a NUL, the block by another.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& env) {
  std::map<std::wstring, std::wstring, NoCase> vars;
  wchar_t* strings = ::GetEnvironmentStringsW();
  for (const wchar_t* at = strings; at != nullptr && *at != L'\0';
       at += wcslen(at) + 1) {
    std::wstring entry = at;
    // The first character may be "=" (the current directory of a drive).
    size_t equals = entry.find(L'=', 1);
    if (equals == std::wstring::npos) continue;
    vars[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  if (strings != nullptr) ::FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : env)
    vars[Utf8ToWide(name)] = Utf8ToWide(value);
  std::wstring block;
  for (const auto& [name, value] : vars) {
    block += name + L"=" + value;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

std::string ReadAll(HANDLE pipe) {
  std::string bytes;
  char buf[4096];
  DWORD n;
  while (::ReadFile(pipe, buf, sizeof buf, &n, nullptr) && n > 0)
    bytes.append(buf, n);
  return bytes;
}

// Waits for the process, ending it when it outlives its time.
int WaitFor(HANDLE process, int timeout_seconds) {
  DWORD limit = timeout_seconds > 0 ? DWORD(timeout_seconds) * 1000 : INFINITE;
  if (::WaitForSingleObject(process, limit) == WAIT_TIMEOUT) {
    ::TerminateProcess(process, kTimedOut);
    ::WaitForSingleObject(process, INFINITE);
    return kTimedOut;
  }
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return -1;
  return int(code);
}

}  // namespace

SubprocessResult RunSubprocess(const std::vector<std::string>& argv,
                               const std::string& cwd,
                               const std::map<std::string, std::string>& env,
                               const SubprocessOptions& options) {
  SubprocessResult result;
  if (argv.empty()) return result;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!::CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
  ::SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  if (options.output_closed) {
    ::CloseHandle(read_end);
    read_end = nullptr;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  std::wstring line = CommandLine(argv);
  std::wstring block = EnvironmentBlock(env);
  std::wstring dir = Utf8ToWide(cwd);
  PROCESS_INFORMATION process{};
  BOOL started = ::CreateProcessW(
      nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
      block.data(), dir.empty() ? nullptr : dir.c_str(), &startup, &process);
  // The child holds its own copy now; the pipe ends when the child does.
  ::CloseHandle(write_end);
  if (!started) {
    if (read_end != nullptr) ::CloseHandle(read_end);
    return result;
  }
  ::CloseHandle(process.hThread);
  std::thread reader;
  if (read_end != nullptr)
    reader = std::thread([&] { result.output = ReadAll(read_end); });
  result.exit_code = WaitFor(process.hProcess, options.timeout_seconds);
  if (reader.joinable()) reader.join();
  if (read_end != nullptr) ::CloseHandle(read_end);
  ::CloseHandle(process.hProcess);
  return result;
}

SubprocessResult RunSubprocess(const std::vector<std::string>& argv,
                               const std::string& cwd,
                               const std::map<std::string, std::string>& env) {
  return RunSubprocess(argv, cwd, env, SubprocessOptions());
}

int RunInChildProcess(const std::function<int()>&) {
  return -1;  // Windows cannot copy a running process
}

SubprocessResult RunInTerminal(const std::vector<std::string>&,
                               const std::string&,
                               const std::map<std::string, std::string>&, int,
                               int) {
  return SubprocessResult();  // Windows has no pseudo-terminals to offer
}

const int kKilledExitCode = 128 + 9;

void KillThisProcess() {
  ::TerminateProcess(::GetCurrentProcess(), DWORD(kKilledExitCode));
  std::abort();  // not reached
}

}  // namespace quorvel
