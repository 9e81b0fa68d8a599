// Opening a file that must not be empty.
#include "common/byte_access.h"

namespace quorvel {

Status OpenNonEmpty(DosFs& fs, const std::string& name, int64_t* length,
                    std::unique_ptr<File>* file, bool* missing) {
  *length = 0;
  bool unused = false;
  if (missing == nullptr) missing = &unused;
  *missing = true;
  EntryKind kind = EntryKind::kMissing;
  QV_RETURN_IF_ERROR(fs.Probe(name, &kind));
  if (kind == EntryKind::kMissing) return Status::Ok();
  if (kind == EntryKind::kOther)
    return Status::IoError(name + " is not a regular file; left alone");
  Status opened = fs.Open(name, OpenMode::kByteAccess, file);
  if (opened.IsNotFound()) return Status::Ok();  // gone in the meantime
  QV_RETURN_IF_ERROR(opened);
  *missing = false;
  QV_RETURN_IF_ERROR((*file)->Length(length));
  if (*length > 0) return Status::Ok();
  Status closed = (*file)->Close();
  file->reset();
  return closed;
}

}  // namespace quorvel
