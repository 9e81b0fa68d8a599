#include "pages/web_text.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Door names from the BBS's files show as written on the page and in a
// spreadsheet, code page 437 turned into UTF-8.
TEST(WebText, EscapesForHtmlAndQuotesForCsv) {
  const struct {
    std::string cp437, html, csv;
  } cases[] = {
      {"<b>", "&lt;b&gt;", "\"<b>\""},
      {"\"a,b\"", "&quot;a,b&quot;", "\"\"\"a,b\"\"\""},
      {"Tom & Jerry's", "Tom &amp; Jerry&#39;s", "\"Tom & Jerry's\""},
      {"\x84ventyr \xFE \x01", "\xC3\xA4ventyr \xE2\x96\xA0 \xE2\x98\xBA",
       "\"\xC3\xA4ventyr \xE2\x96\xA0 \xE2\x98\xBA\""},
      {"</script><!--", "&lt;/script&gt;&lt;!--", "\"</script><!--\""},
      {"line\nbreak",
       "line\xE2\x97\x99"
       "break",
       "\"line\xE2\x97\x99"
       "break\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp437);
    EXPECT_EQ(HtmlText(c.cp437), c.html);
    EXPECT_EQ(CsvField(c.cp437), c.csv);
  }
}

TEST(WebText, ShortensWithDots) {
  EXPECT_EQ(Shorten("Legend of the Red Dragon", 10), "Legend ...");
  EXPECT_EQ(Shorten("LORD", 10), "LORD");
}

}  // namespace
}  // namespace quorvel
