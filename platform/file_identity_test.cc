// The identity a file layer without host files gives: names compared the
// way DOS reads them, case-blind and with either separator.
#include "platform/file_identity.h"

#include <gtest/gtest.h>

#include "platform/dos_fs.h"

namespace quorvel {
namespace {

// A file layer that holds nothing: only the default identity is used.
class NoFiles : public DosFs {
 public:
  Status Open(const std::string&, OpenMode, std::unique_ptr<File>*) override {
    return Status::NotFound("no files");
  }
  Status Delete(const std::string&) override {
    return Status::NotFound("no files");
  }
  Status Rename(const std::string&, const std::string&) override {
    return Status::NotFound("no files");
  }
  Status SyncDirectoryOf(const std::string&) override { return Status::Ok(); }
  Status LockCurrentDirectory(std::unique_ptr<DirectoryLock>*) override {
    return Status::Ok();
  }
};

TEST(DefaultIdentity, NamesMatchAsDosReadsThem) {
  struct Pair {
    const char* a;
    const char* b;
    bool same;
  };
  const Pair pairs[] = {
      {"config.tg", "CONFIG.TG", true},
      {"c:/tg/config.tg", "C:\\TG\\CONFIG.TG", true},
      {"C:\\TG\\\\LOGS\\sysop.log", "c:\\tg\\logs\\SYSOP.LOG", true},
      {"LOGON.MSG ", "logon.msg", true},
      {"config.tg", "TEXT\\CONFIG.TG", false},
      {"quorvel.dax", "quorvel.dmf", false},
      {"C:CONFIG.TG", "C:\\CONFIG.TG", false},
  };
  NoFiles fs;
  for (const Pair& pair : pairs) {
    EXPECT_EQ(SameFile(fs.Identify(pair.a), fs.Identify(pair.b)), pair.same)
        << pair.a << " / " << pair.b;
  }
  EXPECT_EQ(LastComponent(fs.Identify("c:/text/quorvel.rpw").name),
            "QUORVEL.RPW");
  EXPECT_FALSE(fs.Identify("TEXT").directory);
}

}  // namespace
}  // namespace quorvel
