/*
 * These tests run ReadAhead over a MemoryFile and check what Wait hands back: the bytes and their
 * count, a failed status, or an exception. The last one skips Wait and relies on the destructor
 * alone.
 */
#include "stats/read_ahead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <new>
#include <string>
#include <thread>

#include "tests/memory_file.h"

namespace quorvel {
namespace {

using testing::MemoryFile;

TEST(ReadAhead, ReadsEachBlockWhereAsked) {
  MemoryFile file("abcdefghij");
  ReadAhead ahead(&file);
  char first[4], second[8];
  size_t got = 0;
  ahead.Start(0, first, sizeof first);
  ASSERT_TRUE(ahead.Wait(&got).ok());
  EXPECT_EQ(std::string(first, got), "abcd");
  // Eight bytes are asked for at offset 4 of a ten-byte file, so six arrive and got bounds the
  // text.
  ahead.Start(4, second, sizeof second);
  ASSERT_TRUE(ahead.Wait(&got).ok());
  EXPECT_EQ(std::string(second, got), "efghij");
}

TEST(ReadAhead, GivesTheReadsFailure) {
  MemoryFile file("abcd");
  file.fail_reads = true;
  file.read_error = "read of SYSOP.LOG failed";
  ReadAhead ahead(&file);
  char buf[4];
  // Starts at 9 so that the zero expected below has to come from Wait.
  size_t got = 9;
  ahead.Start(0, buf, sizeof buf);
  Status status = ahead.Wait(&got);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "read of SYSOP.LOG failed");
  EXPECT_EQ(got, 0u);
}

// A file whose reads take a while, or throw.
class AwkwardFile : public MemoryFile {
 public:
  using MemoryFile::MemoryFile;
  Status ReadAt(int64_t offset, char* buf, size_t n, size_t* got) override {
    if (throws) throw std::bad_alloc();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return MemoryFile::ReadAt(offset, buf, n, got);
  }
  bool throws = false;
};

TEST(ReadAhead, ThrowsWhatTheReadThrew) {
  AwkwardFile file("abcd");
  file.throws = true;
  ReadAhead ahead(&file);
  char buf[4];
  size_t got = 0;
  ahead.Start(0, buf, sizeof buf);
  EXPECT_THROW(ahead.Wait(&got), std::bad_alloc);
}

// The scan may stop with a read under way; the buffer it reads into is
// freed only once the read ahead is gone.
TEST(ReadAhead, GoesOnlyOnceTheReadUnderWayEnds) {
  AwkwardFile file("abcd");
  std::string buf(4, '-');
  {
    ReadAhead ahead(&file);
    ahead.Start(0, buf.data(), buf.size());
  }
  // The sleep in ReadAt keeps the dashes in buf for 100 ms, so a destructor that returned without
  // joining would be caught here.
  EXPECT_EQ(buf, "abcd");
}

}  // namespace
}  // namespace quorvel
