// Durable file replacement.
#include "common/durable_file.h"

#include <memory>

namespace quorvel {

Status WriteWorkFile(DosFs& fs, const std::string& work_name,
                     std::string_view bytes) {
  std::unique_ptr<File> file;
  QV_RETURN_IF_ERROR(fs.Open(work_name, OpenMode::kCreate, &file));
  Status status = file->WriteAt(0, bytes);
  if (status.ok()) status = file->Sync();
  Status closed = file->Close();
  return status.ok() ? closed : status;
}

Status PutInPlace(DosFs& fs, const std::string& work_name,
                  const std::string& name) {
  return fs.Rename(work_name, name);
}

Status DeleteIfPresent(DosFs& fs, const std::string& name) {
  Status status = fs.Delete(name);
  return status.IsNotFound() ? Status::Ok() : status;
}

Status ReplaceFile(DosFs& fs, const std::string& work_name,
                   const std::string& name, std::string_view bytes) {
  QV_RETURN_IF_ERROR(WriteWorkFile(fs, work_name, bytes));
  QV_RETURN_IF_ERROR(PutInPlace(fs, work_name, name));
  return fs.SyncDirectoryOf(name);
}

}  // namespace quorvel
