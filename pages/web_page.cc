// Writing the web page.
#include "pages/web_page.h"

#include <algorithm>

#include "pages/web_text.h"

namespace quorvel {
namespace {

// The leading doors of the daily chart.
constexpr size_t kLeading = 5;
constexpr size_t kNameWidth = 22;  // a name beside a bar

// DailyChart and Legend index this by the door's place without wrapping, so it needs at least
// kLeading colours. The bar charts wrap round after five.
const char* const kColours[] = {"#1f6fb4", "#d9661f", "#2e8b3a", "#b8232f",
                                "#7a4fb0"};

// Put into the page as it stands. The print rules drop the width limit and the chart background,
// and ask that a section not be split between sheets.
constexpr char kStyle[] = R"(
body{font-family:system-ui,sans-serif;margin:0 auto;max-width:64rem;padding:0 1rem;color:#1b1b1b;background:#fff;line-height:1.4}
h1{font-size:1.6rem;margin:1rem 0 .2rem}h2{font-size:1.2rem;margin:1.6rem 0 .4rem}
svg.chart{display:block;box-sizing:border-box;width:100%;height:auto;background:#f6f7f9;border:1px solid #d5d8dc}
svg text{font-size:11px;fill:#333}
.grid{display:grid;grid-template-columns:repeat(auto-fit,minmax(18rem,1fr));gap:1rem}
figure{margin:0}figcaption{font-weight:600;margin:.2rem 0}
ul.legend{list-style:none;padding:0;margin:.4rem 0;display:flex;flex-wrap:wrap;gap:.3rem 1rem}
ul.legend span{display:inline-block;width:.8rem;height:.8rem;margin-right:.3rem;vertical-align:middle}
.table{overflow-x:auto}table{border-collapse:collapse;width:100%;font-size:.9rem}
th,td{padding:.25rem .5rem;border-bottom:1px solid #d5d8dc;text-align:left}
td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}tfoot td{font-weight:600}
svg.trend{width:6rem;height:1.2rem;display:block}
p.none{color:#666}
@media print{body{max-width:none;padding:0}svg.chart{background:none;border-color:#999}section{break-inside:avoid}.table{overflow:visible}}
)";

std::string Num(int64_t v) { return std::to_string(v); }

// Minutes per use with one decimal, "-" without uses.
std::string PerUse(const Sum& sum) {
  // Adding half the uses before dividing rounds to the nearest tenth: 50 minutes in 3 uses give
  // (500 + 1) / 3 = 167 tenths, shown as "16.7".
  if (sum.uses <= 0) return "-";
  int64_t tenths = (sum.minutes * 10 + sum.uses / 2) / sum.uses;
  return Num(tenths / 10) + "." + Num(tenths % 10);
}

// A round top for an axis at or above the largest value.
int64_t AxisTop(int64_t largest) {
  // Tries 1, 2, 5, 10, 20, 50 and so on: for 13 the steps 2 and 5 are too small, top becomes 10,
  // and 20 is returned. For 0 the result is 1, so the charts can divide by it.
  int64_t top = 1;
  while (top < largest) {
    if (top * 2 >= largest) return top * 2;
    if (top * 5 >= largest) return top * 5;
    top *= 10;
  }
  return top;
}

// The text goes in as given, so a caller with a door name must pass it through HtmlText first. y
// is the baseline of the letters, not their top.
std::string Text(int x, int y, const std::string& text,
                 const char* anchor = "start") {
  return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\" text-anchor=\"" +
         anchor + "\">" + text + "</text>";
}

// The frame of a chart: horizontal lines at 0, half and the top.
std::string Axis(int left, int right, int top_y, int bottom_y, int64_t top) {
  std::string svg;
  // SVG's y grows downwards, so i = 0 is the bottom line. The daily chart's lines are at 230, 121
  // and 12.
  for (int i = 0; i <= 2; ++i) {
    int y = bottom_y - (bottom_y - top_y) * i / 2;
    svg += "<line x1=\"" + Num(left) + "\" x2=\"" + Num(right) + "\" y1=\"" +
           Num(y) + "\" y2=\"" + Num(y) + "\" stroke=\"#c9ccd1\"/>";
    svg += Text(left - 4, y + 4, Num(top * i / 2), "end");
  }
  return svg;
}

// The label lands in an attribute unescaped, so it has to be fixed text without quotes or markup.
// The caller appends the closing tag. The viewBox lets the style sheet stretch the drawing to the
// page's width.
std::string SvgOpen(int width, int height, const std::string& label) {
  return "<svg class=\"chart\" role=\"img\" aria-label=\"" + label +
         "\" viewBox=\"0 0 " + Num(width) + " " + Num(height) +
         "\" xmlns=\"http://www.w3.org/2000/svg\">";
}

std::string DailyChart(const PageFigures& f,
                       const std::vector<const DoorFigures*>& leading) {
  const int w = 640, h = 260, left = 44, right = 630, top_y = 12,
            bottom_y = 230;
  int64_t largest = 0;
  for (const DoorFigures* door : leading)
    for (int64_t v : door->days) largest = std::max(largest, v);
  // All the lines share one axis, so their heights can be compared between doors.
  const int64_t top = AxisTop(largest);
  const size_t n = f.day_names.size();
  // The first day is at 44 and the last at 630; of 30 days the second is at 44 + 586 / 29 = 64.
  // The divisor is n - 1, so a list of exactly one day must not come here.
  auto x = [&](size_t i) { return left + int((right - left) * i / (n - 1)); };
  std::string svg = SvgOpen(w, h, "Uses per day of the leading doors");
  svg += Axis(left, right, top_y, bottom_y, top);
  // A label for every day would overlap, so one a week is drawn, with the year cut off: 2026-12-20
  // becomes 12-20.
  for (size_t i = 0; i < n; i += 7)
    svg += Text(x(i), bottom_y + 18, f.day_names[i].substr(5), "middle");
  for (size_t d = 0; d < leading.size(); ++d) {
    svg += "<polyline fill=\"none\" stroke-width=\"2.5\" stroke=\"" +
           std::string(kColours[d]) + "\" points=\"";
    for (size_t i = 0; i < n; ++i) {
      // Zero lies on the bottom line and the axis top at 12. With a top of 20, 13 uses rise 218 *
      // 13 / 20 = 141 units, to y = 89.
      int y = bottom_y - int((bottom_y - top_y) * leading[d]->days[i] / top);
      if (i) svg += ' ';
      svg += Num(x(i)) + "," + Num(y);
    }
    svg += "\"><title>" + HtmlText(leading[d]->name) + "</title></polyline>";
  }
  return svg + "</svg>";
}

// Takes the same vector as DailyChart, in the same order; that alone ties a name to the colour of
// its line.
std::string Legend(const std::vector<const DoorFigures*>& leading) {
  std::string html = "<ul class=\"legend\">";
  for (size_t d = 0; d < leading.size(); ++d)
    html += "<li><span style=\"background:" + std::string(kColours[d]) +
            "\"></span>" + HtmlText(leading[d]->name) + "</li>";
  return html + "</ul>";
}

std::string MonthChart(const PageFigures& f) {
  const int w = 640, h = 240, left = 44, right = 630, top_y = 12,
            bottom_y = 210;
  std::vector<int64_t> sums(f.month_names.size(), 0);
  // Adds up all the doors, not just the leading ones. Each door's months must run parallel to
  // month_names.
  for (const DoorFigures& door : f.doors)
    for (size_t i = 0; i < sums.size(); ++i) sums[i] += door.months[i];
  // max_element of an empty vector gives its end, which must not be dereferenced, hence the 0.
  const int64_t top =
      AxisTop(sums.empty() ? 0 : *std::max_element(sums.begin(), sums.end()));
  std::string svg = SvgOpen(w, h, "Uses per month");
  svg += Axis(left, right, top_y, bottom_y, top);
  // Twelve months get 586 / 12 = 48 units each: a gap of 8, a bar of 32, and the label centred 16
  // into the bar.
  const int slot = (right - left) / int(std::max<size_t>(1, sums.size()));
  for (size_t i = 0; i < sums.size(); ++i) {
    int bar = int((bottom_y - top_y) * sums[i] / top);
    int x = left + slot * int(i) + slot / 6;
    svg += "<rect x=\"" + Num(x) + "\" y=\"" + Num(bottom_y - bar) +
           "\" width=\"" + Num(slot * 2 / 3) + "\" height=\"" + Num(bar) +
           "\" fill=\"#1f6fb4\"><title>" + MonthName(f.month_names[i]) + ": " +
           Num(sums[i]) + " uses</title></rect>";
    svg +=
        Text(x + slot / 3, bottom_y + 18, f.month_names[i].substr(2), "middle");
  }
  return svg + "</svg>";
}

// A bar per door, its name beside it and its figure at its end.
std::string BarChart(
    const std::vector<std::pair<const DoorFigures*, int64_t>>& bars,
    const std::string& label, const std::string& unit,
    const std::vector<std::string>& shown) {
  const int w = 400, row = 22, name_w = 150, right = 350;
  // An empty chart keeps the height of one row, which leaves room for its "no uses" line.
  const int h = std::max<int>(1, int(bars.size())) * row + 8;
  // Starting at 1 keeps the division below valid when every figure is 0.
  int64_t largest = 1;
  for (const auto& bar : bars) largest = std::max(largest, bar.second);
  std::string svg = SvgOpen(w, h, label);
  if (bars.empty()) svg += Text(8, 18, "no uses");
  for (size_t i = 0; i < bars.size(); ++i) {
    int y = 4 + row * int(i);
    // The longest bar gets 200 units and the others their share, so 7 against a largest of 20
    // gives 70. The minimum of 1 keeps a tiny figure visible.
    int len =
        std::max<int>(1, int((right - name_w) * bars[i].second / largest));
    // Shortened before it is escaped: the other way round, the cut could fall inside an entity
    // such as &amp;. The bar's title carries the full name.
    svg += Text(4, y + 15, HtmlText(Shorten(bars[i].first->name, kNameWidth)));
    svg += "<rect x=\"" + Num(name_w) + "\" y=\"" + Num(y + 3) + "\" width=\"" +
           Num(len) + "\" height=\"" + Num(row - 6) + "\" fill=\"" +
           kColours[i % 5] + "\"><title>" + HtmlText(bars[i].first->name) +
           ": " + shown[i] + unit + "</title></rect>";
    // The longest bar ends at 350 of 400, and the rest is room for this figure.
    svg += Text(name_w + len + 4, y + 15, shown[i]);
  }
  return svg + "</svg>";
}

std::string TopFigure(const PageFigures& f, const char* caption,
                      Sum DoorFigures::*period) {
  std::vector<std::pair<const DoorFigures*, int64_t>> bars;
  std::vector<std::string> shown;
  // The one member pointer both ranks the doors and picks the figure shown, so the two can't come
  // from different periods. bars and shown are filled together because BarChart pairs them by
  // index.
  for (const DoorFigures* door : TopDoors(f, &Sum::uses, period, 10)) {
    bars.push_back({door, (door->*period).uses});
    shown.push_back(Num((door->*period).uses));
  }
  return "<figure><figcaption>" + std::string(caption) + "</figcaption>" +
         BarChart(bars, std::string("Top 10 doors, ") + caption, " uses",
                  shown) +
         "</figure>";
}

std::string MinutesChart(const PageFigures& f) {
  std::vector<std::pair<const DoorFigures*, int64_t>> bars;
  std::vector<std::string> shown;
  for (const DoorFigures* door :
       TopDoors(f, &Sum::uses, &DoorFigures::all, 10)) {
    // The doors are the most used ones in order of use, not of minutes per use. The bar's length
    // is in whole tenths, cut off, while its label is rounded: 50 minutes in 3 uses draw 166 and
    // show 16.7. The division relies on TopDoors giving no door without uses.
    bars.push_back({door, door->all.minutes * 10 / door->all.uses});
    shown.push_back(PerUse(door->all));
  }
  return BarChart(bars, "Minutes per use", " minutes per use", shown);
}

std::string Trend(const DoorFigures& door) {
  // Each door is scaled to its own best month, so a trend shows a shape and can't be compared with
  // the next row's.
  int64_t largest = 1;
  for (int64_t v : door.months) largest = std::max(largest, v);
  std::string svg =
      "<svg class=\"trend\" viewBox=\"0 0 110 20\" role=\"img\" "
      "aria-label=\"uses per month\" xmlns=\"http://www.w3.org/2000/svg\">"
      "<polyline fill=\"none\" stroke=\"#1f6fb4\" stroke-width=\"1.5\" "
      "points=\"";
  for (size_t i = 0; i < door.months.size(); ++i) {
    if (i) svg += ' ';
    // Twelve months at steps of 10 fill the 110 units of width. No uses lie at y = 18 and the best
    // month at 2, which leaves room for the stroke.
    svg += Num(int64_t(i) * 10) + "," + Num(18 - door.months[i] * 16 / largest);
  }
  return svg + "\"/></svg>";
}

std::string DoorTable(const PageFigures& f) {
  std::string html =
      "<div class=\"table\"><table id=\"doors-table\"><thead><tr><th>Door</th>"
      "<th>Key</th><th class=\"n\">Uses</th><th class=\"n\">Minutes</th>"
      "<th class=\"n\">Minutes per use</th><th class=\"n\">Last 30 days</th>"
      "<th>Last 12 months</th></tr></thead><tbody>";
  for (const DoorFigures& door : f.doors) {
    int64_t recent = 0;
    for (int64_t v : door.days) recent += v;
    // The tests find the figures by these class names and this order of cells, so a change here
    // has to be made there too.
    html += "<tr><td>" + HtmlText(door.name) + "</td><td>" +
            HtmlText(door.key) + "</td><td class=\"n uses\">" +
            Num(door.all.uses) + "</td><td class=\"n minutes\">" +
            Num(door.all.minutes) + "</td><td class=\"n\">" + PerUse(door.all) +
            "</td><td class=\"n\">" + Num(recent) + "</td><td>" + Trend(door) +
            "</td></tr>";
  }
  // The totals come from the figures' own sum, not from adding up the rows. The last two columns
  // have no total and stay blank.
  html +=
      "</tbody><tfoot><tr><td>All doors</td><td></td><td class=\"n "
      "uses\">" +
      Num(f.all.uses) + "</td><td class=\"n minutes\">" + Num(f.all.minutes) +
      "</td><td class=\"n\">" + PerUse(f.all) +
      "</td><td></td><td></td></tr></tfoot></table></div>";
  return html;
}

}  // namespace

std::string WebPage(const PageFigures& f) {
  const std::string upto =
      f.last_day.empty() ? std::string("no day yet") : f.last_day;
  // The policy must allow inline styles, because the page uses both a style element and the style
  // attributes of the legend's colour patches.
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, "
      "initial-scale=1\">\n<meta http-equiv=\"Content-Security-Policy\" "
      "content=\"default-src 'none'; style-src 'unsafe-inline'\">\n"
      "<title>Door statistics to " +
      upto + "</title>\n<style>" + kStyle +
      "</style></head>\n<body>\n<h1>Door statistics</h1>\n";
  // An empty last_day stands for an empty history. Only this paragraph and the title change; the
  // sections below are written either way.
  if (f.last_day.empty()) {
    html +=
        "<p class=\"none\">The history holds no day yet: the first "
        "roll-up of quorvel starts it.</p>\n";
  } else {
    html += "<p>Every day up to " + f.last_day + ", " + Num(f.all.uses) +
            " uses and " + Num(f.all.minutes) + " minutes in all.</p>\n";
  }
  // Goes through up to 50 doors by all-time uses and keeps the first five used in the last 30
  // days, so an old favourite nobody runs now doesn't take up a flat line.
  std::vector<const DoorFigures*> leading;
  for (const DoorFigures* door :
       TopDoors(f, &Sum::uses, &DoorFigures::all, 50)) {
    int64_t recent = 0;
    for (int64_t v : door->days) recent += v;
    if (recent > 0 && leading.size() < kLeading) leading.push_back(door);
  }
  html += "<section id=\"days\"><h2>Uses per day, the last 30 days</h2>" +
          DailyChart(f, leading) + Legend(leading) + "</section>\n";
  html +=
      "<section id=\"months\"><h2>Uses per month, the last 12 "
      "months</h2>" +
      MonthChart(f) + "</section>\n";
  html += "<section id=\"top\"><h2>Top 10 doors</h2><div class=\"grid\">" +
          TopFigure(f, "This week", &DoorFigures::week) +
          TopFigure(f, "This month", &DoorFigures::month) +
          TopFigure(f, "This year", &DoorFigures::year) +
          TopFigure(f, "All time", &DoorFigures::totals) + "</div></section>\n";
  html += "<section id=\"minutes\"><h2>Minutes per use</h2>" + MinutesChart(f) +
          "</section>\n";
  html += "<section id=\"every-door\"><h2>Every door</h2>" + DoorTable(f) +
          "</section>\n";
  return html + "</body></html>\n";
}

}  // namespace quorvel
