// The defaults of the file layer, built from its other calls; nothing here
// is host-specific.
#include "platform/dos_fs.h"

#include <utility>

#include "platform/dos_name.h"
#include "platform/dos_path.h"

namespace quorvel {

// Supplies the fallbacks for a file layer that knows names but no host identity. Existence checks
// and whole-file rewrites come down to Open, WriteAt and Close, and identity is worked out from
// the spelling of the name alone. OpenTarget joins these: it gathers facts through Identify and
// Probe, then wraps them in a target whose Replace goes back to ReplaceContents by name. Modes
// that need an existing file map to kExisting, the creating ones to kCreate.
PathUse PathUseFor(OpenMode mode) {
  return mode == OpenMode::kRead || mode == OpenMode::kByteAccess
             ? PathUse::kExisting
             : PathUse::kCreate;
}

Status DosFs::Probe(const std::string& name, EntryKind* kind) {
  std::unique_ptr<File> file;
  Status opened = Open(name, OpenMode::kRead, &file);
  *kind = EntryKind::kMissing;
  // Only NotFound is an answer here; any other failure is returned with *kind still kMissing, so
  // the status must be looked at first.
  if (opened.IsNotFound()) return Status::Ok();
  QV_RETURN_IF_ERROR(opened);
  *kind = EntryKind::kFile;
  return file->Close();
}

// The name is rebuilt from its parsed parts: drive c, rooted, with parts bbs and a.txt gives
// C:\BBS\A.TXT. Only a to z are folded.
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
  // Closed even after a failed write; the write's error then wins over the close's.
  Status closed = file->Close();
  return status.ok() ? closed : status;
}

namespace {

// The target as a file layer without host identity sees it.
class NamedTarget : public WriteTarget {
 public:
  // The file layer is borrowed and must outlive the target.
  NamedTarget(DosFs* fs, std::string name, TargetFacts facts)
      : fs_(fs), name_(std::move(name)), facts_(std::move(facts)) {}
  const TargetFacts& facts() const override { return facts_; }
  Status Replace(std::string_view bytes) override {
    return fs_->ReplaceContents(name_, bytes);
  }

 private:
  DosFs* fs_;
  std::string name_;
  TargetFacts facts_;
};

Status KindOf(DosFs& fs, const std::string& name, bool directory,
              TargetKind* target_kind) {
  *target_kind = TargetKind::kDirectory;
  // A directory known from the identity skips Probe, whose default would open the name as a file.
  if (directory) return Status::Ok();
  EntryKind kind = EntryKind::kMissing;
  QV_RETURN_IF_ERROR(fs.Probe(name, &kind));
  *target_kind = kind == EntryKind::kFile    ? TargetKind::kFile
                 : kind == EntryKind::kOther ? TargetKind::kOther
                                             : TargetKind::kMissing;
  return Status::Ok();
}

}  // namespace

Status File::AccessBits(uint32_t* bits) {
  *bits = 0666;
  return Status::Ok();
}

Status File::SetAccessBits(uint32_t) { return Status::Ok(); }

Status DosFs::OpenTarget(const std::string& name,
                         std::unique_ptr<WriteTarget>* target) {
  FileIdentity identity = Identify(name);
  TargetFacts facts;
  std::string_view leaf = LastComponent(identity.name);
  // C:\BBS\A.TXT loses its leaf, then the backslash, which leaves C:\BBS.
  facts.directory_id =
      identity.name.substr(0, identity.name.size() - leaf.size());
  while (!facts.directory_id.empty() && (facts.directory_id.back() == '\\' ||
                                         facts.directory_id.back() == '/'))
    facts.directory_id.pop_back();
  facts.leaf = identity.target_name;
  facts.file_id = identity.id;
  QV_RETURN_IF_ERROR(KindOf(*this, name, identity.directory, &facts.kind));
  std::string work = facts.directory_id.empty()
                         ? std::string(kReplaceWorkName)
                         : facts.directory_id + "\\" + kReplaceWorkName;
  QV_RETURN_IF_ERROR(
      KindOf(*this, work, Identify(work).directory, &facts.work_kind));
  *target = std::make_unique<NamedTarget>(this, name, std::move(facts));
  return Status::Ok();
}

// Equals the empty directory_id that OpenTarget gives a bare name such as A.TXT.
std::string DosFs::CurrentDirectoryId() { return ""; }

bool DosFs::ThroughForeignLink(const std::string&) { return false; }

Status DosFs::TryLockCurrentDirectory(std::unique_ptr<DirectoryLock>* lock) {
  return LockCurrentDirectory(lock);
}

}  // namespace quorvel
