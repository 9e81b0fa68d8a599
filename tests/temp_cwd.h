// A fresh temporary directory made the current one for a test, and file
// verbs relative to it. For tests that run a program's steps in-process.
#ifndef TESTS_TEMP_CWD_H_
#define TESTS_TEMP_CWD_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "tests/temp_dir.h"

namespace quorvel::testing {

class TempCwd : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    dir_ = MakeTempDir("qvunit");
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    RemoveTree(dir_);
  }

  static void Write(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::optional<std::string> Read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // The file's bytes; a missing file fails the test and reads as empty.
  static std::string Contents(const std::string& name) {
    std::optional<std::string> bytes = Read(name);
    if (!bytes) ADD_FAILURE() << "no file " << name;
    return bytes.value_or("");
  }
  static bool Exists(const std::string& name) {
    return std::filesystem::exists(name);
  }

  std::filesystem::path old_cwd_;
  std::filesystem::path dir_;
};

}  // namespace quorvel::testing

#endif  // TESTS_TEMP_CWD_H_
