// The run of the statistics pages program.
#include "pages/program.h"

#include <memory>
#include <new>
#include <optional>

#include "common/bbs_files.h"
#include "common/command_words.h"
#include "common/durable_file.h"
#include "common/text.h"
#include "pages/bulletin.h"
#include "pages/csv_files.h"
#include "pages/door_figures.h"
#include "pages/messages.h"
#include "pages/read_in.h"
#include "pages/web_page.h"
#include "platform/file_identity.h"
#include "stats/date_text.h"
#include "stats/door_list.h"
#include "stats/files.h"
#include "stats/program.h"
#include "stats/totals_commit.h"

namespace quorvel {
namespace {

// Runs the program from command tail to exit code. RunPages hands the tail to PagesRun::Run, which
// answers the version and help words at once and otherwise takes the directory lock before it
// touches the BBS's files. From there it either reads in the rotated logs or checks the output
// names and has Write read, sum and replace the files. An Ending carries the last line and the
// exit code back up, and no Ending means success. RunPages alone prints that last line.
constexpr int kNothingDone = 2;
// A record of the totals file takes 30 bytes: two for the length, then up to 28 of text.
constexpr size_t kSlot = 30;

struct Ending {
  std::string line;
  int exit_code;
};

Ending Failed(const Status& status) {
  return {pages_msg::kFailurePrefix + status.message() + pages_msg::kAbort, 1};
}

// The door list's doors, each key once; a missing list names none.
Status ReadDoorNames(DosFs& fs, std::vector<DoorName>* names) {
  std::optional<std::string> bytes;
  QV_RETURN_IF_ERROR(ReadWholeFile(fs, files::kDoorList, &bytes));
  if (!bytes) return Status::Ok();
  std::string_view rest(*bytes);
  while (!rest.empty()) {
    // Lines end at CR, and an LF right after it is dropped too. A last line without a CR is still
    // taken, as the rest then shrinks to nothing.
    size_t end = rest.find('\r');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
    // A key that the list repeats is passed on each time; SumFigures keeps the first name.
    if (IsDoorLine(line)) names->push_back({DoorKey(line), DisplayName(line)});
  }
  return Status::Ok();
}

// The totals file's records; *present is false without one.
Status ReadTotals(DosFs& fs, std::vector<TotalsRecord>* records,
                  bool* present) {
  std::optional<std::string> bytes;
  QV_RETURN_IF_ERROR(ReadWholeFile(fs, files::kTotals, &bytes));
  *present = bytes && !bytes->empty();
  // An empty file counts as none, so the pages then fall back on the history's sums.
  if (!*present) return Status::Ok();
  for (size_t at = 0; at + 2 <= bytes->size(); at += kSlot) {
    std::string_view slot = std::string_view(*bytes).substr(at, kSlot);
    // Low byte first: bytes 20 and 0 give 20, bytes 0 and 1 give 256. The casts keep a byte above
    // 127 from turning negative.
    size_t length = uint8_t(slot[0]) | size_t(uint8_t(slot[1])) << 8;
    TotalsRecord record;
    // A length above 28 or a text that does not parse skips this slot only; the next one still
    // starts 30 bytes on. In a last slot cut short, substr takes what is there.
    if (length <= kSlot - 2 && ParseRecordText(slot.substr(2, length), &record))
      records->push_back(record);
  }
  return Status::Ok();
}

// The fatal line for a name the run must not write over, "" for one it may.
std::string Refusal(DosFs& fs, const std::string& name) {
  FileIdentity out = fs.Identify(name);
  if (out.directory)
    return pages_msg::kRefusedPrefix + name + pages_msg::kIsDirectorySuffix;
  // Only the last component is compared, so this name is refused in whatever directory it stands.
  if (CaseBlindEqual(LastComponent(out.name), DosFs::kReplaceWorkName))
    return pages_msg::kRefusedPrefix + name + pages_msg::kRefusedSuffix;
  // Compared by file identity and not by spelling, so that another way of writing the path does
  // not get round the list. A new file that the BBS or quorvel keeps must be added here to be
  // protected.
  for (const char* kept :
       {files::kConfig, files::kDoorList, files::kTotals, files::kTotalsWork,
        files::kDayMarker, files::kDayMarkerWork, files::kTotalsBackup,
        files::kTotalsBackupWork, files::kHistory, files::kHistoryWork,
        files::kHistoryAside, bbs_files::kDoorListWork,
        bbs_files::kDoorListBackup, bbs_files::kBackupWork}) {
    if (SameFile(out, fs.Identify(kept)))
      return pages_msg::kRefusedPrefix + name + pages_msg::kRefusedSuffix;
  }
  return "";
}

// One run of the program. The environment is held by reference and must outlive the object.
class PagesRun {
 public:
  explicit PagesRun(const PagesEnv& env) : env_(env) {}
  std::optional<Ending> Run(std::string_view command_tail);

 private:
  Status Write();
  std::optional<Ending> ReadIn();
  const PagesEnv& env_;
  // Held from Run until the object goes, so that reading and writing both happen under the lock.
  std::unique_ptr<DirectoryLock> lock_;
  // The page first, as OutputNames gives them; left empty for a read-in.
  std::vector<std::string> names_;
};

std::optional<Ending> PagesRun::Run(std::string_view command_tail) {
  Screen& screen = *env_.screen;
  CommandWord word = FindCommandWord(command_tail);
  // Answered before anything else, so asking for the version neither waits for the lock nor looks
  // at a file.
  if (word == CommandWord::kVersion) {
    screen.WriteLine(pages_msg::kBanner);
    return Ending{PackageLine(), 0};
  }
  screen.WriteLine("");
  screen.WriteLine(pages_msg::kBanner);
  screen.WriteLine(pages_msg::kCredit);
  screen.WriteLine("");
  std::string page = OutputFileName(command_tail);
  if (word == CommandWord::kHelp || page.empty()) {
    screen.WriteLine(pages_msg::kSyntax1);
    screen.WriteLine(pages_msg::kSyntax2);
    // The third syntax line goes back as the ending, because RunPages prints the ending's line
    // last. Help asked for is a success; a missing page name gives 2.
    return Ending{pages_msg::kSyntax3,
                  word == CommandWord::kHelp ? 0 : kNothingDone};
  }
  // Compared with upper case only, so taking the word in any case rests on OutputFileName giving
  // it back upper-cased.
  const bool read_in = Trim(page) == "--READ-IN";
  if (!read_in) names_ = OutputNames(page);
  // Two runs in one BBS directory at once: the history may be half written.
  Status locked = LockBbsDirectory(
      *env_.fs, env_.lock_wait,
      [&] { screen.WriteLine(pages_msg::kWaitingForLock); }, &lock_);
  // A wait that ran out gets its own line, which names how long the run waited; other lock
  // failures go through Failed.
  if (locked.code() == Status::Code::kBusy)
    return Ending{pages_msg::kLockTimeoutPrefix +
                      WaitLimitText(env_.lock_wait) + pages_msg::kAbort,
                  1};
  if (!locked.ok()) return Failed(locked);
  if (read_in) return ReadIn();
  // All names are checked before Write starts, so one refused name leaves every output file as it
  // was.
  for (const std::string& name : names_) {
    std::string refusal = Refusal(*env_.fs, name);
    if (!refusal.empty()) return Ending{refusal, kNothingDone};
  }
  Status written = Write();
  if (!written.ok()) return Failed(written);
  return std::nullopt;
}

std::optional<Ending> PagesRun::ReadIn() {
  ReadInResult result;
  const std::string today = IsoDate(DateText(NowTruncated(*env_.clock)));
  Status status = ReadInRotatedLogs(*env_.fs, *env_.screen, today, &result);
  if (!status.ok()) return Failed(status);
  // A refusal is a complete line already and means nothing was done, hence 2 and not the 1 of a
  // failure.
  if (!result.refusal.empty()) return Ending{result.refusal, kNothingDone};
  env_.screen->WriteLine(
      "\xFE " + std::to_string(result.days_read) + pages_msg::kReadInDone +
      std::to_string(result.days_held) + pages_msg::kReadInHeld);
  return std::nullopt;
}

Status PagesRun::Write() {
  DosFs& fs = *env_.fs;
  // A stopped roll-up is finished first, as quorvel would: the history's
  // last lines may stand only in the roll-up record.
  QV_RETURN_IF_ERROR(RecoverInterruptedCommit(fs));
  env_.screen->WriteLine(pages_msg::kReading);
  std::vector<HistoryEntry> history;
  QV_RETURN_IF_ERROR(ReadHistory(fs, files::kHistory, &history));
  if (history.empty()) env_.screen->WriteLine(pages_msg::kNoHistoryYet);
  std::vector<DoorName> doors;
  QV_RETURN_IF_ERROR(ReadDoorNames(fs, &doors));
  std::vector<TotalsRecord> totals;
  bool has_totals = false;
  QV_RETURN_IF_ERROR(ReadTotals(fs, &totals, &has_totals));
  PageFigures figures = SumFigures(history, doors, totals, has_totals);
  // All four texts are built before the first file is replaced, so a failure while reading or
  // summing leaves the old pages in place. Their order must match OutputNames, as the loop pairs
  // them by position.
  const std::string contents[] = {
      WebPage(figures), HistoryCsv(history, figures),
      MonthsCsv(history, figures), Bulletin(figures)};
  for (size_t i = 0; i < names_.size(); ++i) {
    env_.screen->WriteLine(pages_msg::kWriting + names_[i]);
    // A failure here ends the run; files earlier in the order have been replaced by then, later
    // ones not.
    QV_RETURN_IF_ERROR(fs.ReplaceContents(names_[i], contents[i]));
  }
  return Status::Ok();
}

}  // namespace

std::vector<std::string> OutputNames(const std::string& page_name) {
  // The colon counts as a cut too: "C:STATS.HTM" puts the history at "C:QVHIST.CSV", and
  // "C:\WWW\STATS.HTM" at "C:\WWW\QVHIST.CSV". A bare name gives an empty directory part.
  size_t cut = page_name.find_last_of("\\/:");
  std::string directory =
      cut == std::string::npos ? "" : page_name.substr(0, cut + 1);
  return {page_name, directory + UpperAscii(kHistoryCsvName),
          directory + UpperAscii(kMonthsCsvName),
          directory + UpperAscii(kBulletinName)};
}

int RunPages(std::string_view command_tail, const PagesEnv& env) {
  std::optional<Ending> ending;
  try {
    // The run lives inside the try block, so its lock and its data are gone before the last line
    // is written, also when memory ran out.
    PagesRun run(env);
    ending = run.Run(command_tail);
    if (!ending) ending = Ending{pages_msg::kComplete, 0};
  } catch (const std::bad_alloc&) {
    ending = Ending{pages_msg::kOutOfMemory, 1};
  }
  env.screen->FinishRow();
  env.screen->WriteLine(OneLine(ending->line));
  return ending->exit_code;
}

}  // namespace quorvel
