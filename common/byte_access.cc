// Opening a file that must not be empty.
#include "common/byte_access.h"

#include "platform/dos_path.h"

namespace quorvel {
namespace {

// A name that looks missing because a directory could not be searched for
// it is a failure to read, not a missing file.
Status MissingOrUnsearched(const std::string& name) {
  std::string failure = LastPathSearchFailure();
  if (failure.empty()) return Status::Ok();
  return Status::IoError("find " + name + ": " + failure);
}

}  // namespace

Status OpenNonEmpty(DosFs& fs, const std::string& name, int64_t* length,
                    std::unique_ptr<File>* file, bool* missing) {
  *length = 0;
  bool unused = false;
  if (missing == nullptr) missing = &unused;
  *missing = true;
  EntryKind kind = EntryKind::kMissing;
  QV_RETURN_IF_ERROR(fs.Probe(name, &kind));
  if (kind == EntryKind::kMissing) return MissingOrUnsearched(name);
  if (kind == EntryKind::kOther)
    return Status::IoError(name + " is not a regular file; left alone");
  Status opened = fs.Open(name, OpenMode::kByteAccess, file);
  if (opened.IsNotFound()) return MissingOrUnsearched(name);  // gone since
  QV_RETURN_IF_ERROR(opened);
  *missing = false;
  QV_RETURN_IF_ERROR((*file)->Length(length));
  if (*length > 0) return Status::Ok();
  Status closed = (*file)->Close();
  file->reset();
  return closed;
}

}  // namespace quorvel
