// Texts from the BBS's files made safe for the web page and the CSV files:
// code page 437 becomes UTF-8, and the characters that mean something to
// HTML or to a CSV reader are escaped or quoted.
#ifndef PAGES_WEB_TEXT_H_
#define PAGES_WEB_TEXT_H_

#include <string>
#include <string_view>

namespace quorvel {

// Code page 437 to UTF-8; the control bytes 00h to 1Fh and 7Fh become
// their code page 437 glyphs (01h the smiling face), so that nothing
// invisible reaches a page or a spreadsheet.
std::string Utf8Text(std::string_view cp437);

// Code page 437 text as HTML text or attribute value: UTF-8 with & < > " '
// escaped.
std::string HtmlText(std::string_view cp437);

// Code page 437 text as one CSV field: UTF-8 in double quotes, a quote
// in it doubled.
std::string CsvField(std::string_view cp437);

// At most `width` code page 437 characters, with "..." in the last three
// places when cut.
std::string Shorten(std::string_view cp437, size_t width);

}  // namespace quorvel

#endif  // PAGES_WEB_TEXT_H_
