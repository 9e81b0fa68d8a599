// The statistics web page: one self-contained HTML file, its charts inline
// SVG, no script, and nothing loaded from elsewhere (a content security
// policy in the page says so to the browser). It shows the uses per day of
// the last 30 days for the leading doors, the uses of each month of the
// last year, the top 10 doors of this week, this month, this year and all
// time, the minutes per use, and a table of every door with a trend line
// of its last 12 months. It reads on a phone and on paper.
#ifndef PAGES_WEB_PAGE_H_
#define PAGES_WEB_PAGE_H_

#include <string>

#include "pages/door_figures.h"

namespace quorvel {

std::string WebPage(const PageFigures& figures);

}  // namespace quorvel

#endif  // PAGES_WEB_PAGE_H_
