// The report's name against the files a run reads or keeps.
#include "stats/output_guard.h"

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

std::string Refusal(const std::string& output_name, const char* why) {
  return msg::kReportRefusedPrefix + output_name + why;
}

}  // namespace

std::string RefuseReportName(DosFs& fs, const std::string& output_name,
                             const std::string& log_name) {
  FileIdentity report = fs.Identify(output_name);
  if (report.directory) return Refusal(output_name, msg::kReportIsDirectory);
  // The work file lies beside the file replaced, a link's target included.
  for (std::string_view leaf :
       {LastComponent(report.name), std::string_view(report.target_name)}) {
    if (CaseBlindEqual(leaf, DosFs::kReplaceWorkName))
      return Refusal(output_name, msg::kReportKeptByQuorvel);
  }
  const KeptFile kept[] = {
      {files::kConfig, msg::kReportKeptByBbs},
      {log_name, msg::kReportKeptByBbs},
      {files::kDoorList, msg::kReportKeptByQuorvel},
      {files::kTotals, msg::kReportKeptByQuorvel},
      {files::kTotalsWork, msg::kReportKeptByQuorvel},
      {files::kDayMarker, msg::kReportKeptByQuorvel},
      {files::kDayMarkerWork, msg::kReportKeptByQuorvel},
      {files::kRollUpRecord, msg::kReportKeptByQuorvel},
      {files::kRollUpRecordWork, msg::kReportKeptByQuorvel},
      {files::kTotalsBackup, msg::kReportKeptByQuorvel},
      {files::kTotalsBackupWork, msg::kReportKeptByQuorvel},
      {bbs_files::kDoorListWork, msg::kReportKeptByQuorvel},
      {bbs_files::kDoorListBackup, msg::kReportKeptByQuorvel},
      {bbs_files::kBackupWork, msg::kReportKeptByQuorvel},
  };
  for (const KeptFile& file : kept) {
    if (SameFile(report, fs.Identify(file.name)))
      return Refusal(output_name, file.keeper);
  }
  return "";
}

}  // namespace quorvel
