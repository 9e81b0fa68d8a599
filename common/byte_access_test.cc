#include "common/byte_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quorvel {
namespace {

#ifndef _WIN32
// Holds every free descriptor of the process while alive.
class AllDescriptorsTaken {
 public:
  AllDescriptorsTaken() {
    for (;;) {
      int fd = ::open("/dev/null", O_RDONLY);
      if (fd < 0) break;
      fds_.push_back(fd);
    }
  }
  ~AllDescriptorsTaken() {
    for (int fd : fds_) ::close(fd);
  }

 private:
  std::vector<int> fds_;
};

// A name that the host holds in another case is found by reading its
// directory; when that read fails (here: no descriptor left), the file is
// not called missing (which would end the run as "0 length") but the read
// failure is told.
TEST(OpenNonEmpty, DirectorySearchThatFailsIsAnIoErrorNotAMissingFile) {
  const auto old_cwd = std::filesystem::current_path();
  const auto dir = std::filesystem::temp_directory_path() /
                   ("qvsearch" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "logs");
  std::filesystem::current_path(dir);
  std::ofstream("CONFIG.TG") << "config";
  std::ofstream("logs/SYSOP.LOG") << "log";
  auto fs = MakeHostFs();
  struct Case {
    const char* name;
    const char* failure;
  } cases[] = {
      {"config.tg", "find config.tg: Too many open files"},
      {"LOGS\\sysop.log", "find LOGS\\sysop.log: Too many open files"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t length = 0;
    bool missing = false;
    std::unique_ptr<File> file;
    Status status;
    {
      AllDescriptorsTaken taken;
      status = OpenNonEmpty(*fs, c.name, &length, &file, &missing);
    }
    EXPECT_EQ(status.message(), c.failure);
    EXPECT_EQ(status.code(), Status::Code::kIoError);
    // With descriptors free again the same name is found.
    file.reset();
    ASSERT_TRUE(OpenNonEmpty(*fs, c.name, &length, &file, &missing).ok());
    EXPECT_FALSE(missing);
    EXPECT_GT(length, 0);
    if (file) {
      EXPECT_TRUE(file->Close().ok());
    }
  }
  std::filesystem::current_path(old_cwd);
  std::filesystem::remove_all(dir);
}
#endif

}  // namespace
}  // namespace quorvel
