// Durable file replacement.
#include "common/durable_file.h"

#include <memory>

namespace quorvel {
namespace {

// Builds new content in a work file, syncs and closes it, and only then renames it over the old
// name, so that a failure before the rename leaves the old file as it was. ReplaceFile runs these
// steps in order and stops at the first error. The work name must be one whose present content may
// be lost, since whatever stands there is deleted first.
constexpr char kNotAFileInTheWay[] =
    " is not a file (a directory?) and stands where a work file must be "
    "made; move it out of the way and run again";

}  // namespace

Status WriteWorkFile(DosFs& fs, const std::string& work_name,
                     std::string_view bytes, const uint32_t* access_bits) {
  QV_RETURN_IF_ERROR(DeleteIfPresent(fs, work_name));
  std::unique_ptr<File> file;
  QV_RETURN_IF_ERROR(fs.Open(work_name, OpenMode::kCreateNew, &file));
  Status status = Status::Ok();
  if (access_bits != nullptr) status = file->SetAccessBits(*access_bits);
  if (status.ok()) status = file->WriteAt(0, bytes);
  if (status.ok()) status = file->Sync();
  // Closed even after a failed step, so that the handle is let go; the earlier error outranks the
  // one from closing.
  Status closed = file->Close();
  return status.ok() ? closed : status;
}

Status PutInPlace(DosFs& fs, const std::string& work_name,
                  const std::string& name) {
  return fs.Rename(work_name, name);
}

Status DeleteIfPresent(DosFs& fs, const std::string& name) {
  // Each delete takes one variant; a directory full of them is not ours to
  // clear, so the loop is bounded.
  for (int variants = 0; variants < 64; ++variants) {
    EntryKind kind = EntryKind::kMissing;
    QV_RETURN_IF_ERROR(fs.Probe(name, &kind));
    if (kind == EntryKind::kMissing) return Status::Ok();
    Status status = fs.Delete(name);
    // The entry can vanish between Probe and Delete; it is gone, as wanted, so that counts as
    // success.
    if (status.IsNotFound()) return Status::Ok();
    // A directory under a work file's name would stop every run alike.
    if (!status.ok() && kind == EntryKind::kOther)
      return Status::IoError(name + kNotAFileInTheWay);
    QV_RETURN_IF_ERROR(status);
  }
  // Reached only after 64 deletes succeeded without a Probe finding the name free.
  return Status::IoError("delete " + name + ": too many case variants");
}

Status ReadWholeFile(DosFs& fs, const std::string& name,
                     std::optional<std::string>* bytes, uint32_t* access_bits) {
  std::unique_ptr<File> file;
  Status status = fs.Open(name, OpenMode::kRead, &file);
  if (status.IsNotFound()) {
    // Unset rather than empty: a file that exists with length 0 gives an empty string.
    bytes->reset();
    return Status::Ok();
  }
  QV_RETURN_IF_ERROR(status);
  int64_t length = 0;
  std::string read;
  size_t got = 0;
  status = file->Length(&length);
  if (status.ok() && access_bits != nullptr)
    status = file->AccessBits(access_bits);
  if (status.ok()) {
    read.resize(size_t(length));
    status = file->ReadAt(0, read.data(), read.size(), &got);
  }
  Status closed = file->Close();
  QV_RETURN_IF_ERROR(status);
  QV_RETURN_IF_ERROR(closed);
  // Fewer bytes may arrive than Length told, as when the file shrinks in between, so the text is
  // cut to what was read. On an error *bytes keeps its old value.
  read.resize(got);
  *bytes = std::move(read);
  return Status::Ok();
}

Status FilePresent(DosFs& fs, const std::string& name, bool* present) {
  EntryKind kind = EntryKind::kMissing;
  QV_RETURN_IF_ERROR(fs.Probe(name, &kind));
  *present = kind == EntryKind::kFile;
  return Status::Ok();
}

Status ReplaceFile(DosFs& fs, const std::string& work_name,
                   const std::string& name, std::string_view bytes,
                   const uint32_t* access_bits) {
  QV_RETURN_IF_ERROR(WriteWorkFile(fs, work_name, bytes, access_bits));
  QV_RETURN_IF_ERROR(PutInPlace(fs, work_name, name));
  return fs.SyncDirectoryOf(name);
}

}  // namespace quorvel
