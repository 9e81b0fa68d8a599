// A fresh, empty temporary directory with a name of its own, made the same
// way on every host.
#ifndef TESTS_TEMP_DIR_H_
#define TESTS_TEMP_DIR_H_

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace quorvel::testing {

// Under the system's temporary directory, named `prefix` and six random
// letters; creating it is what claims the name, so two runs never share one.
inline std::filesystem::path MakeTempDir(const std::string& prefix) {
  static std::mt19937_64 random{std::random_device{}()};
  const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (;;) {
    std::string name = prefix + ".";
    for (int i = 0; i < 6; ++i) name += letters[random() % 36];
    if (std::filesystem::create_directory(base / name)) return base / name;
  }
}

// Removes a directory with all in it, read-only files too (Windows refuses
// to delete those); what cannot go is left.
inline void RemoveTree(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add,
                    ec);
  fs::remove_all(dir, ec);
}

// Whether the file system of `dir` takes two names that differ only in
// case for one file (Windows does; most POSIX file systems do not).
inline bool FoldsCase(const std::filesystem::path& dir) {
  std::filesystem::path probe = dir / "case.tst";
  { std::ofstream touch(probe); }
  bool folds = std::filesystem::exists(dir / "CASE.TST");
  std::filesystem::remove(probe);
  return folds;
}

}  // namespace quorvel::testing

#endif  // TESTS_TEMP_DIR_H_
