// Reading the day marker.
#include "stats/day_marker.h"

#include <memory>

#include "common/text.h"
#include "stats/files.h"

namespace quorvel {

Status CheckDayMarker(DosFs& fs, const std::string& today, bool* new_day) {
  std::unique_ptr<File> file;
  Status opened = fs.Open(files::kDayMarker, OpenMode::kRead, &file);
  std::string first_line;
  if (!opened.IsNotFound()) {
    QV_RETURN_IF_ERROR(opened);
    TextReader reader(file.get(), files::kDayMarker);
    if (!reader.AtEnd()) first_line = reader.ReadLine();
    QV_RETURN_IF_ERROR(reader.status());
    QV_RETURN_IF_ERROR(file->Close());
  }
  *new_day = first_line != today;
  return Status::Ok();
}

std::string DayMarkerBytes(const std::string& today) { return today + "\r\n"; }

}  // namespace quorvel
