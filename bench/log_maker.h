// Made-up sysop.log text for timing the log analysis: ordinary event lines
// and, about one line in 25, a line naming a door followed by its
// "(Spent hh:mm:ss)" line. Two shapes: long event lines of made-up words,
// and the short lines (30 to 80 bytes) of a BBS's day: logons, logoffs,
// transfers, messages, chat. The same seed gives the same text.
#ifndef BENCH_LOG_MAKER_H_
#define BENCH_LOG_MAKER_H_

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace quorvel::bench {

class Maker {
 public:
  explicit Maker(uint64_t seed) : random_(seed) {}

  int Below(int n) { return int(random_() % uint64_t(n)); }

  // A made-up word of two to four syllables.
  std::string Word(bool upper) {
    static const char* const kSyllables[] = {
        "an", "ber", "cor", "da",  "el", "fen", "gor", "ha",  "ix", "jo",
        "ka", "lor", "mu",  "nel", "or", "pa",  "qua", "ren", "sa", "tor",
        "ul", "va",  "wen", "xa",  "yo", "zel", "the", "ing", "ed", "on"};
    std::string word;
    for (int n = 2 + Below(3); n > 0; --n) word += kSyllables[Below(30)];
    if (upper)
      for (char& c : word) c = char(c - 32);
    return word;
  }

  // Door keys: made-up upper-case words of syllables that ordinary words
  // never hold, some with a number, so that only door lines name a door.
  std::vector<std::string> Keys(int count) {
    static const char* const kSyllables[] = {
        "BRY", "SKOV", "DRIM", "GLAX", "TWY",  "FROK", "PLIM", "KRAD",
        "SNU", "VYX",  "ZOB",  "HRUK", "WUMP", "GRIB", "CLOK", "SMEG"};
    std::vector<std::string> keys;
    while (int(keys.size()) < count) {
      std::string key = kSyllables[Below(16)];
      for (int n = Below(3); n > 0; --n) key += kSyllables[Below(16)];
      if (Below(3) == 0) key += std::to_string(Below(3000));
      key = key.substr(0, 10);
      bool seen = false;
      for (const std::string& k : keys) seen = seen || k == key;
      if (!seen) keys.push_back(key);
    }
    return keys;
  }

  // The key as the log writes it: upper, lower or mixed case.
  std::string AnyCase(std::string key) {
    int how = Below(3);
    for (char& c : key) {
      bool lower = how == 1 || (how == 2 && Below(2) == 0);
      if (lower && c >= 'A' && c <= 'Z') c = char(c + 32);
    }
    return key;
  }

  // Two digits each; the draws are made one after another, so that every
  // compiler makes the same text.
  std::string Clock() { return Field(24, ":"); }

  std::string Field(int first, const char* separator) {
    int a = Below(first);
    int b = Below(60);
    int c = Below(60);
    char text[32];
    std::snprintf(text, sizeof text, "%02d%s%02d%s%02d", a, separator, b,
                  separator, c);
    return text;
  }

  std::string EventLine() {
    static const char* const kEvents[] = {"read message",
                                          "posted message",
                                          "downloaded",
                                          "uploaded",
                                          "paged the sysop about",
                                          "changed the setting",
                                          "joined conference",
                                          "searched the file base for",
                                          "viewed the bulletin",
                                          "logged on as"};
    std::string line = Clock();
    line += " ";
    line += kEvents[Below(10)];
    line += " ";
    line += Word(false);
    for (int n = Below(5); n > 0; --n) {
      line += " ";
      line += Word(Below(8) == 0);
    }
    line += " #";
    line += std::to_string(Below(100000));
    return line;
  }

  std::string DoorLine(const std::string& key) {
    std::string line = Clock();
    line += " ";
    line += Word(false);
    line += " ran door ";
    line += AnyCase(key);
    line += " from the menu";
    return line;
  }

  std::string SpentLine() { return "      (Spent " + Field(2, ":") + ")"; }

  // A caller's name: two made-up words, capitalised.
  std::string Caller() {
    std::string first = Word(false), last = Word(false);
    first[0] = char(first[0] - 32);
    last[0] = char(last[0] - 32);
    return first + " " + last;
  }

  std::string FileName() {
    std::string name = Word(true).substr(0, 8);
    static const char* const kTypes[] = {".ZIP", ".ARJ", ".LZH", ".TXT"};
    return name + kTypes[Below(4)];
  }

  // One short event of a BBS's day.
  std::string BbsEventLine() {
    static const char* const kAreas[] = {
        "General", "Trading Post", "Games", "Sysop", "Local Net", "Tech Talk"};
    std::string line = Clock() + " ";
    switch (Below(9)) {
      case 0:
        return line + "Logon " + Caller() + " node " +
               std::to_string(1 + Below(4)) + " at " +
               std::to_string(2400 * (1 + Below(12))) + " baud";
      case 1:
        return line + "Logoff " + Caller() + ", " +
               std::to_string(1 + Below(60)) + " min online";
      case 2:
        return line + "Downloaded " + FileName() + " (" +
               std::to_string(1 + Below(900)) + "k)";
      case 3:
        return line + "Uploaded " + FileName() + " (" +
               std::to_string(1 + Below(900)) + "k) to " + kAreas[Below(6)];
      case 4:
        return line + "Read msg #" + std::to_string(Below(20000)) + " in " +
               kAreas[Below(6)];
      case 5:
        return line + "Posted msg #" + std::to_string(Below(20000)) + " to " +
               Caller();
      case 6:
        return line + "Chat with sysop, " + std::to_string(1 + Below(30)) +
               " min";
      case 7:
        return line + "Bad password for " + Caller();
      default:
        return line + "Scanned new files in " + kAreas[Below(6)];
    }
  }

  std::string BbsDoorLine(const std::string& key) {
    return Clock() + " Opened door " + AnyCase(key);
  }

 private:
  std::mt19937_64 random_;
};

// Whole lines, CR LF ended, of about 64 KiB.
inline std::string LogBlock(Maker& maker,
                            const std::vector<std::string>& keys) {
  std::string block;
  while (block.size() < (1 << 16)) {
    if (maker.Below(25) == 0) {
      block += maker.DoorLine(keys[size_t(maker.Below(int(keys.size())))]);
      block += "\r\n";
      block += maker.SpentLine();
    } else {
      block += maker.EventLine();
    }
    block += "\r\n";
  }
  return block;
}

// The same in the short lines of a BBS's day.
inline std::string BbsLogBlock(Maker& maker,
                               const std::vector<std::string>& keys) {
  std::string block;
  while (block.size() < (1 << 16)) {
    if (maker.Below(25) == 0) {
      block += maker.BbsDoorLine(keys[size_t(maker.Below(int(keys.size())))]);
      block += "\r\n";
      block += maker.SpentLine();
    } else {
      block += maker.BbsEventLine();
    }
    block += "\r\n";
  }
  return block;
}

}  // namespace quorvel::bench

#endif  // BENCH_LOG_MAKER_H_
