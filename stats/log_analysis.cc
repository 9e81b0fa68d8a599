// The log analysis loop, the follow-up line's time value and the progress.
#include "stats/log_analysis.h"

#include <cstdio>
#include <memory>

#include "common/numbers.h"
#include "common/text.h"
#include "stats/messages.h"

namespace quorvel {
namespace {

constexpr int kProgressColumn = 28;
constexpr char kSpent[] = "(SPENT";

// Characters 1-2, 4-5 and 7-8 of the eight characters after "(SPENT" (or of
// positions 7 to 14 when the line has none), joined.
std::string TimeDigits(std::string_view line) {
  size_t p = CaseBlindFind(line, kSpent);
  size_t start = p + 6;  // position p + 7, counted from 1
  std::string_view field =
      start < line.size() ? line.substr(start, 8) : std::string_view();
  std::string digits;
  for (size_t i = 0; i < field.size(); ++i) {
    if (i != 2 && i != 5) digits += field[i];
  }
  return digits;
}

void ShowProgress(Screen& screen, int percent) {
  char text[16];
  std::snprintf(text, sizeof text, "%3d%%", percent);
  screen.MoveToColumn(kProgressColumn);
  screen.Write(text);
}

class LogScan {
 public:
  LogScan(TextReader* reader, const std::vector<std::string>& keys,
          std::vector<DoorUse>* uses)
      : reader_(reader), uses_(uses) {
    for (const std::string& key : keys) upper_keys_.push_back(UpperAscii(key));
  }

  // Tests one line against every door in list order; each door it names
  // takes the next line of the log as its follow-up line.
  void MatchLine(const std::string& line) {
    if (line.empty()) return;
    std::string upper = UpperAscii(line);
    for (size_t i = 0; i < upper_keys_.size(); ++i) {
      if (upper.find(upper_keys_[i]) == std::string::npos) continue;
      DoorUse& use = (*uses_)[i];
      use.uses = SaturatingAdd(use.uses, 1);
      // With no line left, the use counts without time.
      if (!reader_->AtEnd())
        use.time = AddTimeValue(use.time, reader_->ReadLine());
    }
  }

 private:
  TextReader* reader_;
  std::vector<std::string> upper_keys_;
  std::vector<DoorUse>* uses_;
};

}  // namespace

int32_t AddTimeValue(int32_t accumulator, std::string_view follow_up) {
  return AddRounded(accumulator, NumberValue(TimeDigits(follow_up)));
}

int ProgressPercent(int64_t characters_read, int64_t log_length) {
  if (log_length <= 0) return 0;
  // 128 bits: the product must not overflow whatever the log's length.
  __extension__ using Wide = unsigned __int128;
  Wide product = Wide(characters_read) * 100;
  Wide length = Wide(log_length);
  Wide quotient = product / length;
  Wide twice = (product % length) * 2;
  if (twice > length || (twice == length && quotient % 2 != 0)) ++quotient;
  return quotient > 999 ? 999 : int(quotient);
}

Status AnalyzeLog(DosFs& fs, Screen& screen, const std::string& log_name,
                  const std::vector<std::string>& keys,
                  std::vector<DoorUse>* uses) {
  uses->assign(keys.size(), DoorUse());
  std::unique_ptr<File> file;
  QV_RETURN_IF_ERROR(fs.Open(log_name, OpenMode::kRead, &file));
  int64_t log_length = 0;
  QV_RETURN_IF_ERROR(file->Length(&log_length));
  screen.Write(msg::kAnalyzing);
  TextReader reader(file.get(), log_name);
  LogScan scan(&reader, keys, uses);
  int64_t characters_read = 0;
  int shown = -1;
  while (!reader.AtEnd()) {
    std::string line = reader.ReadLine();
    characters_read += int64_t(line.size());
    // Rewriting the same four characters would change nothing on the row.
    int percent = ProgressPercent(characters_read, log_length);
    if (percent != shown) ShowProgress(screen, shown = percent);
    scan.MatchLine(line);
  }
  QV_RETURN_IF_ERROR(reader.status());
  screen.MoveToColumn(kProgressColumn);
  screen.WriteLine(msg::kDone);
  return file->Close();
}

}  // namespace quorvel
