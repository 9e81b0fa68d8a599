// A file layer that hands every call to another one, for tests that change
// one or two of them: a subclass overrides what it changes and calls
// ForwardingFs's own for the rest.
#ifndef TESTS_FORWARDING_FS_H_
#define TESTS_FORWARDING_FS_H_

#include <memory>
#include <string>
#include <string_view>

#include "platform/dos_fs.h"

namespace quorvel::testing {

// Passes the calls of a DosFs on to another one and returns its answers unchanged, out-pointers
// included. Calls that the real layer makes on itself do not come back here, so an override sees
// only what is asked of this object. A File or WriteTarget handed out likewise comes straight from
// the real layer: a test that wants to change reads or writes must wrap it in its own Open or
// OpenTarget.
class ForwardingFs : public DosFs {
 public:
  explicit ForwardingFs(DosFs* real) : real_(real) {}

  Status Open(const std::string& name, OpenMode mode,
              std::unique_ptr<File>* file) override {
    return real_->Open(name, mode, file);
  }
  Status Probe(const std::string& name, EntryKind* kind) override {
    return real_->Probe(name, kind);
  }
  FileIdentity Identify(const std::string& name) override {
    return real_->Identify(name);
  }
  Status Delete(const std::string& name) override {
    return real_->Delete(name);
  }
  Status Rename(const std::string& from, const std::string& to) override {
    return real_->Rename(from, to);
  }
  Status SyncDirectoryOf(const std::string& name) override {
    return real_->SyncDirectoryOf(name);
  }
  Status ReplaceContents(const std::string& name,
                         std::string_view bytes) override {
    return real_->ReplaceContents(name, bytes);
  }
  Status OpenTarget(const std::string& name,
                    std::unique_ptr<WriteTarget>* target) override {
    return real_->OpenTarget(name, target);
  }
  std::string CurrentDirectoryId() override {
    return real_->CurrentDirectoryId();
  }
  bool ThroughForeignLink(const std::string& name) override {
    return real_->ThroughForeignLink(name);
  }
  Status LockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock) override {
    return real_->LockCurrentDirectory(lock);
  }
  Status TryLockCurrentDirectory(
      std::unique_ptr<DirectoryLock>* lock) override {
    return real_->TryLockCurrentDirectory(lock);
  }

 protected:
  // Not owned: whoever makes the wrapper keeps the real layer alive for as long as this one is
  // used. Protected so that overrides can reach it directly.
  DosFs* real_;
};

}  // namespace quorvel::testing

#endif  // TESTS_FORWARDING_FS_H_
