// Escaping and quoting texts of the BBS.
#include "pages/web_text.h"

#include "platform/cp437.h"

namespace quorvel {
namespace {

// The glyphs of the control bytes 00h to 1Fh (00h as a space) and 7Fh.
constexpr char32_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};

// Writes one to three bytes, which covers codes below 10000h. E4h becomes C3h A4h.
void AppendUtf8(char32_t code, std::string* out) {
  if (code < 0x80) {
    *out += char(code);
  } else if (code < 0x800) {
    *out += char(0xC0 | (code >> 6));
    *out += char(0x80 | (code & 0x3F));
  } else {
    *out += char(0xE0 | (code >> 12));
    *out += char(0x80 | ((code >> 6) & 0x3F));
    *out += char(0x80 | (code & 0x3F));
  }
}

}  // namespace

// Control bytes become visible glyphs, so a CR or LF in a name can't break a line of the output.
std::string Utf8Text(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (char c : cp437) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20)
      AppendUtf8(kLowGlyphs[byte], &out);
    else if (byte == 0x7F)
      AppendUtf8(0x2302, &out);
    else
      AppendUtf8(Cp437ToUnicode(byte), &out);
  }
  return out;
}

std::string HtmlText(std::string_view cp437) {
  std::string out;
  // Going byte by byte is sound after the conversion, as the bytes of a longer UTF-8 character are
  // all 80h or above and never equal a character escaped here.
  for (char c : Utf8Text(cp437)) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The quotes are put on even where no comma needs them, and inner ones are doubled: "a,b" within a
// name becomes ""a,b"".
std::string CsvField(std::string_view cp437) {
  std::string out = "\"";
  for (char c : Utf8Text(cp437)) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Works on code page 437, where a byte is a character, so it must come before the conversion to
// UTF-8. width must be at least 3; at 22, a longer name keeps 19 characters and the dots.
std::string Shorten(std::string_view cp437, size_t width) {
  if (cp437.size() <= width) return std::string(cp437);
  return std::string(cp437.substr(0, width - 3)) + "...";
}

}  // namespace quorvel
