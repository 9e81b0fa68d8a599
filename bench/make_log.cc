// Writes a made-up BBS directory for timing the log analysis: sysop.log of
// about the asked size (ordinary event lines, about 4 % door lines each
// followed by its "(Spent hh:mm:ss)" line), quorvel.lst with the asked number
// of doors, keys (the door keys, one a line) and an empty config.tg. The
// same seed gives the same files.
//
//   quorvel_make_log DIR [--size BYTES] [--doors N] [--seed N]
//                        [--long-line BYTES]
// --long-line makes the log one line of that many bytes instead.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

struct Options {
  std::string dir;
  int64_t size = 256 << 20;
  int doors = 50;
  uint64_t seed = 1;
  int64_t long_line = 0;
};

// A number with an optional K, M or G suffix (powers of 1024).
int64_t SizeValue(const char* text) {
  char* end = nullptr;
  int64_t value = std::strtoll(text, &end, 10);
  switch (*end) {
    case 'K': case 'k': return value << 10;
    case 'M': case 'm': return value << 20;
    case 'G': case 'g': return value << 30;
    default: return value;
  }
}

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    bool has_value = i + 1 < argc;
    if (arg == "--size" && has_value) {
      options->size = SizeValue(argv[++i]);
    } else if (arg == "--doors" && has_value) {
      options->doors = std::atoi(argv[++i]);
    } else if (arg == "--seed" && has_value) {
      options->seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--long-line" && has_value) {
      options->long_line = SizeValue(argv[++i]);
    } else if (options->dir.empty() && arg[0] != '-') {
      options->dir = arg;
    } else {
      return false;
    }
  }
  return !options->dir.empty() && options->doors >= 1 && options->doors <= 50;
}

class Maker {
 public:
  explicit Maker(uint64_t seed) : random_(seed) {}

  int Below(int n) { return int(random_() % uint64_t(n)); }

  // A made-up word of two to four syllables.
  std::string Word(bool upper) {
    static const char* const kSyllables[] = {
        "an", "ber", "cor", "da", "el", "fen", "gor", "ha", "ix", "jo",
        "ka", "lor", "mu", "nel", "or", "pa", "qua", "ren", "sa", "tor",
        "ul", "va", "wen", "xa", "yo", "zel", "the", "ing", "ed", "on"};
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
        "BRY", "SKOV", "DRIM", "GLAX", "TWY", "FROK", "PLIM", "KRAD",
        "SNU", "VYX", "ZOB", "HRUK", "WUMP", "GRIB", "CLOK", "SMEG"};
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

  std::string Clock() {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", Below(24), Below(60),
                  Below(60));
    return text;
  }

  std::string EventLine() {
    static const char* const kEvents[] = {
        "read message", "posted message", "downloaded", "uploaded",
        "paged the sysop about", "changed the setting", "joined conference",
        "searched the file base for", "viewed the bulletin", "logged on as"};
    std::string line = Clock() + " " + kEvents[Below(10)] + " " + Word(false);
    for (int n = Below(5); n > 0; --n) line += " " + Word(Below(8) == 0);
    line += " #" + std::to_string(Below(100000));
    return line;
  }

  std::string DoorLine(const std::string& key) {
    return Clock() + " " + Word(false) + " ran door " + AnyCase(key) +
           " from the menu";
  }

  std::string SpentLine() {
    char text[32];
    std::snprintf(text, sizeof text, "      (Spent %02d:%02d:%02d)", Below(2),
                  Below(60), Below(60));
    return text;
  }

 private:
  std::mt19937_64 random_;
};

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return bool(out.flush());
}

bool WriteLog(Maker& maker, const Options& options,
              const std::vector<std::string>& keys) {
  std::ofstream out(options.dir + "/sysop.log", std::ios::binary);
  std::string block;
  if (options.long_line > 0) {
    for (int64_t left = options.long_line; left > 0;) {
      block = maker.EventLine() + " ";
      if (int64_t(block.size()) > left) block.resize(size_t(left));
      left -= int64_t(block.size());
      out << block;
    }
    out << "\r\n";
    return bool(out.flush());
  }
  for (int64_t written = 0; written < options.size;) {
    block.clear();
    while (block.size() < (1 << 16)) {
      if (maker.Below(25) == 0) {
        block += maker.DoorLine(keys[size_t(maker.Below(int(keys.size())))]);
        block += "\r\n" + maker.SpentLine();
      } else {
        block += maker.EventLine();
      }
      block += "\r\n";
    }
    if (written + int64_t(block.size()) > options.size) {
      size_t keep = size_t(options.size - written);
      size_t cut = block.rfind("\r\n", keep >= 2 ? keep - 2 : 0);
      block.resize(cut == std::string::npos ? 0 : cut + 2);
      if (block.empty()) break;
    }
    written += int64_t(block.size());
    out << block;
  }
  return bool(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::cerr << "usage: quorvel_make_log DIR [--size BYTES] [--doors 1-50]"
                 " [--seed N] [--long-line BYTES]\n";
    return 2;
  }
  Maker maker(options.seed);
  std::vector<std::string> keys = maker.Keys(options.doors);
  std::string list, key_lines;
  for (size_t i = 0; i < keys.size(); ++i) {
    list += keys[i] + " * Door number " + std::to_string(i + 1) + "\r\n";
    key_lines += keys[i] + "\n";
  }
  bool ok = WriteFile(options.dir + "/config.tg", std::string(400, '\0')) &&
            WriteFile(options.dir + "/quorvel.lst", list) &&
            WriteFile(options.dir + "/keys", key_lines) &&
            WriteLog(maker, options, keys);
  if (!ok) std::cerr << "quorvel_make_log: cannot write in " << options.dir << "\n";
  return ok ? 0 : 1;
}
