// Opening a file that must not be empty.
#include "common/byte_access.h"

namespace quorvel {

Status OpenNonEmpty(DosFs& fs, const std::string& name, int64_t* length,
                    std::unique_ptr<File>* file) {
  *length = 0;
  Status opened = fs.Open(name, OpenMode::kByteAccess, file);
  if (opened.IsNotFound()) return Status::Ok();
  QV_RETURN_IF_ERROR(opened);
  QV_RETURN_IF_ERROR((*file)->Length(length));
  if (*length > 0) return Status::Ok();
  QV_RETURN_IF_ERROR((*file)->Close());
  file->reset();
  return fs.Delete(name);
}

}  // namespace quorvel
