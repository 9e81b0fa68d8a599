// The report's place against the files a run reads or keeps.
#include "stats/output_guard.h"

#include <memory>
#include <string_view>

#include "common/bbs_files.h"
#include "common/text.h"
#include "platform/file_identity.h"
#include "stats/files.h"
#include "stats/messages.h"

namespace quorvel {
namespace {

struct KeptFile {
  std::string name;
  const char* keeper;  // the end of the fatal line: who keeps the file
};

// Every name of the main directory that a run of quorvel or qvset reads,
// makes or keeps.
const KeptFile kMainDirectory[] = {
    {files::kConfig, msg::kReportKeptByBbs},
    {files::kDoorList, msg::kReportKeptByQuorvel},
    {files::kTotals, msg::kReportKeptByQuorvel},
    {files::kTotalsWork, msg::kReportKeptByQuorvel},
    {files::kDayMarker, msg::kReportKeptByQuorvel},
    {files::kDayMarkerWork, msg::kReportKeptByQuorvel},
    {files::kRollUpRecord, msg::kReportKeptByQuorvel},
    {files::kRollUpRecordWork, msg::kReportKeptByQuorvel},
    {files::kTotalsBackup, msg::kReportKeptByQuorvel},
    {files::kTotalsBackupWork, msg::kReportKeptByQuorvel},
    {files::kHistory, msg::kReportKeptByQuorvel},
    {files::kHistoryWork, msg::kReportKeptByQuorvel},
    {files::kHistoryAside, msg::kReportKeptByQuorvel},
    {bbs_files::kDoorListWork, msg::kReportKeptByQuorvel},
    {bbs_files::kDoorListBackup, msg::kReportKeptByQuorvel},
    {bbs_files::kBackupWork, msg::kReportKeptByQuorvel},
};

std::string Refusal(const std::string& output_name, const char* why) {
  return msg::kReportRefusedPrefix + output_name + why;
}

// Whether two places are one: the same directory and the same last name,
// case-blind, as DOS names match.
bool SamePlace(const TargetFacts& a, const TargetFacts& b) {
  return !a.leaf.empty() && a.directory_id == b.directory_id &&
         CaseBlindEqual(a.leaf, b.leaf);
}

// The keeper of a file the report would stand in place of, or nullptr.
Status KeeperOf(DosFs& fs, const TargetFacts& report,
                const std::string& log_name, const char** keeper) {
  *keeper = nullptr;
  if (report.directory_id == fs.CurrentDirectoryId()) {
    for (const KeptFile& file : kMainDirectory) {
      if (CaseBlindEqual(report.leaf, file.name)) *keeper = file.keeper;
    }
    if (*keeper != nullptr) return Status::Ok();
  }
  std::unique_ptr<WriteTarget> log;
  QV_RETURN_IF_ERROR(fs.OpenTarget(log_name, &log));
  // Another name of a file that exists too: a hard link, say.
  bool is_log =
      SamePlace(report, log->facts()) ||
      (!report.file_id.empty() && fs.Identify(log_name).id == report.file_id);
  if (is_log) *keeper = msg::kReportKeptByBbs;
  for (const KeptFile& file : kMainDirectory) {
    if (*keeper == nullptr && !report.file_id.empty() &&
        fs.Identify(file.name).id == report.file_id)
      *keeper = file.keeper;
  }
  return Status::Ok();
}

// The ending of the refusal line, or nullptr for a report that may be
// written.
Status WhyRefused(DosFs& fs, const TargetFacts& report,
                  const std::string& output_name, const std::string& log_name,
                  const char** why) {
  *why = nullptr;
  if (report.foreign_link) *why = msg::kReportForeignLink;
  if (*why == nullptr && report.kind == TargetKind::kDirectory)
    *why = msg::kReportIsDirectory;
  // The work file lies beside the file replaced, a link's target included.
  const std::string named = fs.Identify(output_name).name;
  for (std::string_view leaf :
       {LastComponent(named), std::string_view(report.leaf)}) {
    if (*why == nullptr && CaseBlindEqual(leaf, DosFs::kReplaceWorkName))
      *why = msg::kReportKeptByQuorvel;
  }
  if (*why == nullptr) QV_RETURN_IF_ERROR(KeeperOf(fs, report, log_name, why));
  if (*why == nullptr && report.kind == TargetKind::kOther)
    *why = msg::kReportNotRegular;
  if (*why == nullptr && report.work_kind == TargetKind::kDirectory)
    *why = msg::kReportWorkIsDirectory;
  return Status::Ok();
}

}  // namespace

Status RefuseReportTarget(DosFs& fs, const WriteTarget& target,
                          const std::string& output_name,
                          const std::string& log_name, std::string* refusal) {
  const char* why = nullptr;
  QV_RETURN_IF_ERROR(
      WhyRefused(fs, target.facts(), output_name, log_name, &why));
  *refusal = why == nullptr ? "" : Refusal(output_name, why);
  return Status::Ok();
}

}  // namespace quorvel
