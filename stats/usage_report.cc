// Laying out the usage report and rolling the day into the totals.
#include "stats/usage_report.h"

#include <memory>
#include <optional>

#include "common/durable_file.h"
#include "common/numbers.h"
#include "common/text.h"
#include "stats/date_text.h"
#include "stats/day_marker.h"
#include "stats/door_history.h"
#include "stats/door_totals.h"
#include "stats/files.h"
#include "stats/messages.h"
#include "stats/totals_commit.h"

namespace quorvel {
namespace {

constexpr size_t kNameWidth = 34;

// Code page 437 box characters.
constexpr char kHorizontal = '\xC4';
constexpr char kVertical[] = "\xB3";
constexpr char kTopLeft[] = "\xDA";
constexpr char kTopRight[] = "\xBF";
constexpr char kBottomLeft[] = "\xC0";
constexpr char kBottomRight[] = "\xD9";
constexpr char kTeeRight[] = "\xC3";
constexpr char kTeeLeft[] = "\xB4";
constexpr char kTeeDown[] = "\xC2";
constexpr char kTeeUp[] = "\xC1";

std::string Rule(size_t width) { return std::string(width, kHorizontal); }

std::string Border(const char* left, const char* right) {
  return left + Rule(77) + right;
}

// The separator under the header (tee down) or above the totals (tee up).
std::string Separator(const char* tee) {
  return kTeeRight + Rule(36) + tee + Rule(7) + tee + Rule(10) + tee +
         Rule(21) + kTeeLeft;
}

// A figure left-aligned in its cell; a wider one is written whole.
std::string Cell(int64_t value, size_t width) {
  return PadRight(NumberText(value), width);
}

std::string TitleLine(const std::string& date, const std::string& time) {
  return std::string(kVertical) + " \xFE Telegard Door Usage " + date + " @ " +
         time + "            [Totals ........... ]" + kVertical;
}

std::string HeaderLine() {
  return std::string(kVertical) + " \xFE " + PadRight("Door Name", 33) +
         "\xFE Usage \xFE Minutes  \xFE[Usage       Minutes]" + kVertical;
}

std::string DoorRow(const ReportRow& row) {
  std::string bar = std::string(kVertical) + " ";
  return bar + PadRight(row.name, 35) + bar + Cell(row.uses, 6) + bar +
         Cell(row.minutes, 9) + bar + Cell(row.total_uses, 10) +
         Cell(row.total_minutes, 10) + kVertical;
}

// The limit of a long that a figure stands at, or 0.
int32_t LimitOf(int32_t figure) {
  return figure == kLongMax || figure == kLongMin ? figure : 0;
}

// The four column sums, in column order, and the limit each reached on the
// way (0 for none).
struct ColumnSums {
  int32_t sums[4] = {0, 0, 0, 0};
  int32_t limits[4] = {0, 0, 0, 0};
};

ColumnSums SumColumns(const std::vector<ReportRow>& rows) {
  ColumnSums c;
  for (const ReportRow& row : rows) {
    const int32_t figures[4] = {row.uses, row.minutes, row.total_uses,
                                row.total_minutes};
    for (int i = 0; i < 4; ++i) {
      c.sums[i] = SaturatingAdd(c.sums[i], figures[i]);
      if (c.limits[i] == 0) c.limits[i] = LimitOf(c.sums[i]);
    }
  }
  return c;
}

std::string TotalsRow(const std::vector<ReportRow>& rows) {
  const ColumnSums c = SumColumns(rows);
  return std::string(kVertical) + " \xFE " + Cell(int64_t(rows.size()), 35) +
         Cell(c.sums[0], 8) + Cell(c.sums[1], 11) + Cell(c.sums[2], 10) +
         Cell(c.sums[3], 10) + kVertical;
}

// "door GMQ (line 3 of quorvel.lst)"; a door with an empty key is named by
// its line alone.
std::string DoorLabel(const ReportInput& input, size_t i) {
  std::string key = i < input.keys.size() ? input.keys[i] : "";
  std::string line =
      i < input.list_lines.size()
          ? "line " + std::to_string(input.list_lines[i]) + msg::kOfList
          : "";
  if (key.empty())
    return line.empty() ? "door " + std::to_string(i + 1)
                        : "the door on " + line;
  return "door " + key + (line.empty() ? "" : " (" + line + ")");
}

void Warn(Screen& screen, const std::string& text) {
  screen.WriteLine(OneLine(msg::kWarningPrefix + text));
}

// The limit that a figure of a door's row reached (the first in column
// order), in the figure's column: a day's time value that reached the limit
// of a long shows as its minutes (2147483647 as 35791394), whatever later
// lines took off again. None when no figure reached a limit.
std::optional<int32_t> ShownLimit(const DoorUse& use, const ReportRow& row) {
  if (use.limit != 0)
    return use.uses == use.limit ? use.limit : DayMinutes(use.limit);
  if (LimitOf(use.uses) != 0) return row.uses;
  if (LimitOf(use.time) != 0) return row.minutes;
  if (LimitOf(row.total_uses) != 0) return row.total_uses;
  if (LimitOf(row.total_minutes) != 0) return row.total_minutes;
  return std::nullopt;
}

// One line for each door with a figure at a limit, then one for each
// column sum that reached one.
void WarnOfLimits(Screen& screen, const ReportInput& input,
                  const std::vector<ReportRow>& rows) {
  for (size_t i = 0; i < rows.size(); ++i) {
    if (auto shown = ShownLimit(input.uses[i], rows[i]))
      Warn(screen, msg::kLimitDoorPrefix + DoorLabel(input, i) +
                       msg::kLimitDoorMiddle + NumberText(*shown));
  }
  ColumnSums c = SumColumns(rows);
  for (int i = 0; i < 4; ++i) {
    if (c.limits[i] != 0)
      Warn(screen, msg::kLimitColumnPrefix +
                       std::string(msg::kLimitColumns[i]) +
                       msg::kLimitColumnMiddle + NumberText(c.limits[i]));
  }
}

// The report replaces the old one in one step: a caller on another node
// never reads half of it, and a full disk leaves the old one.
Status WriteReportFile(DosFs& fs, const ReportInput& input,
                       const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  if (input.target != nullptr) return input.target->Replace(bytes);
  return fs.ReplaceContents(input.output_name, bytes);
}

// The day's figures become the stored totals; the marker, the record of
// what was rolled up (when there is one) and the day's lines of the history
// follow them.
Status RollUp(DosFs& fs, Screen& screen, const std::vector<ReportRow>& rows,
              const ReportInput& input) {
  std::vector<TotalsRecord> updated;
  std::vector<HistoryEntry> day;
  const std::string history_day = HistoryDay(input.marker_line, input.today);
  const std::string rolled = IsoDate(input.today);
  for (size_t i = 0; i < rows.size(); ++i) {
    updated.push_back(
        {input.stored[i].key, rows[i].total_uses, rows[i].total_minutes});
    day.push_back({history_day, rolled, input.stored[i].key, rows[i].uses,
                   rows[i].minutes});
  }
  CommitBytes bytes;
  bytes.totals = TotalsFileBytes(updated);
  bytes.marker = DayMarkerBytes(input.today);
  // The record about to be replaced holds the last lines of the history.
  QV_RETURN_IF_ERROR(ForceRecordedHistory(fs));
  HistoryLines lines;
  QV_RETURN_IF_ERROR(NewHistoryLines(fs, screen, day, &lines));
  bytes.rollup = RollUpRecordBytes(input.rollup_points, lines);
  return CommitTotals(fs, bytes);
}

}  // namespace

int32_t DayMinutes(int32_t time) {
  if (time < 0) return 0;
  return int32_t(DivideRoundHalfEven(time, 60));
}

ReportRow MakeRow(const std::string& display_name, const DoorUse& use,
                  const TotalsRecord& stored) {
  ReportRow row;
  row.name = display_name.substr(0, kNameWidth);
  row.uses = use.uses;
  row.minutes = DayMinutes(use.time);
  row.total_uses = SaturatingAdd(stored.uses, row.uses);
  row.total_minutes = SaturatingAdd(stored.minutes, row.minutes);
  return row;
}

std::vector<std::string> ReportLines(const std::vector<ReportRow>& rows,
                                     const std::string& date,
                                     const std::string& time) {
  std::vector<std::string> lines = {Border(kTopLeft, kTopRight),
                                    TitleLine(date, time), HeaderLine(),
                                    Separator(kTeeDown)};
  for (const ReportRow& row : rows) lines.push_back(DoorRow(row));
  lines.push_back(Separator(kTeeUp));
  lines.push_back(TotalsRow(rows));
  lines.push_back(Border(kBottomLeft, kBottomRight));
  return lines;
}

Status WriteUsageReport(DosFs& fs, Screen& screen, Clock& clock,
                        const ReportInput& input) {
  screen.WriteLine(msg::kCopying + input.output_name);
  std::vector<ReportRow> rows;
  for (size_t i = 0; i < input.display_names.size(); ++i)
    rows.push_back(
        MakeRow(input.display_names[i], input.uses[i], input.stored[i]));
  WarnOfLimits(screen, input, rows);
  // One reading of the clock gives both the date and the time of the title.
  CivilTime now = NowRounded(clock);
  QV_RETURN_IF_ERROR(WriteReportFile(
      fs, input, ReportLines(rows, DateText(now), TimeText(now))));
  if (!input.new_day) return Status::Ok();
  return RollUp(fs, screen, rows, input);
}

}  // namespace quorvel
