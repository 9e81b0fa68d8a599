// The bulletin for callers: the top 10 doors of the month with their change
// from the month before, in code page 437 with CR LF, 79-character lines
// drawn with the report's box characters.
#ifndef PAGES_BULLETIN_H_
#define PAGES_BULLETIN_H_

#include <string>

#include "pages/door_figures.h"

namespace quorvel {

std::string Bulletin(const PageFigures& figures);

}  // namespace quorvel

#endif  // PAGES_BULLETIN_H_
