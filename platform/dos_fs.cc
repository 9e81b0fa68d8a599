// The defaults of the file layer, built from its other calls; nothing here
// is host-specific.
#include "platform/dos_fs.h"

#include "platform/dos_name.h"
#include "platform/dos_path.h"

namespace quorvel {

PathUse PathUseFor(OpenMode mode) {
  return mode == OpenMode::kRead || mode == OpenMode::kByteAccess
             ? PathUse::kExisting
             : PathUse::kCreate;
}

Status DosFs::Probe(const std::string& name, EntryKind* kind) {
  std::unique_ptr<File> file;
  Status opened = Open(name, OpenMode::kRead, &file);
  *kind = EntryKind::kMissing;
  if (opened.IsNotFound()) return Status::Ok();
  QV_RETURN_IF_ERROR(opened);
  *kind = EntryKind::kFile;
  return file->Close();
}

FileIdentity DosFs::Identify(const std::string& name) {
  DosName parsed = ParseDosName(name);
  FileIdentity identity;
  if (parsed.drive != 0) identity.name = std::string(1, parsed.drive) + ":";
  if (parsed.rooted) identity.name += '\\';
  for (size_t i = 0; i < parsed.parts.size(); ++i) {
    if (i > 0) identity.name += '\\';
    identity.name += parsed.parts[i];
  }
  for (char& c : identity.name) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  identity.target_name = std::string(LastComponent(identity.name));
  return identity;
}

Status DosFs::ReplaceContents(const std::string& name, std::string_view bytes) {
  std::unique_ptr<File> file;
  QV_RETURN_IF_ERROR(Open(name, OpenMode::kCreate, &file));
  Status status = file->WriteAt(0, bytes);
  Status closed = file->Close();
  return status.ok() ? closed : status;
}

Status DosFs::TryLockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock) {
  return LockCurrentDirectory(lock);
}

}  // namespace quorvel
