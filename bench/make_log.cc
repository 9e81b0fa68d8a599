// Writes a made-up BBS directory for timing the log analysis: sysop.log of
// about the asked size (ordinary event lines, about 4 % door lines each
// followed by its "(Spent hh:mm:ss)" line), quorvel.lst with the asked number
// of doors, keys (the door keys, one a line) and an empty config.tg. The
// same seed gives the same files.
//
//   quorvel_make_log DIR [--size BYTES] [--doors N] [--seed N]
//                        [--long-line BYTES] [--bbs | --words]
// --long-line makes the log one line of that many bytes instead; --bbs
// makes it of the short lines of a BBS's day; --words of the lines of a
// BBS's day in everyday words, with a door list of short keys that those
// words hold.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "bench/log_maker.h"
#include "bench/word_log.h"

namespace {

using quorvel::bench::Maker;

struct Options {
  std::string dir;
  int64_t size = 256 << 20;
  int doors = 50;
  uint64_t seed = 1;
  int64_t long_line = 0;
  bool bbs = false;
  bool words = false;
};

// A number with an optional K, M or G suffix (powers of 1024).
int64_t SizeValue(const char* text) {
  char* end = nullptr;
  int64_t value = std::strtoll(text, &end, 10);
  switch (*end) {
    case 'K':
    case 'k':
      return value << 10;
    case 'M':
    case 'm':
      return value << 20;
    case 'G':
    case 'g':
      return value << 30;
    default:
      return value;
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
    } else if (arg == "--bbs") {
      options->bbs = true;
    } else if (arg == "--words") {
      options->words = true;
    } else if (options->dir.empty() && arg[0] != '-') {
      options->dir = arg;
    } else {
      return false;
    }
  }
  return !options->dir.empty() && options->doors >= 1 && options->doors <= 50 &&
         !(options->bbs && options->words);
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return bool(out.flush());
}

bool WriteLog(Maker& maker, const Options& options,
              const std::vector<std::string>& keys) {
  quorvel::bench::WordMaker words(options.seed);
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
    if (options.words)
      block = quorvel::bench::WordLogBlock(words, keys);
    else if (options.bbs)
      block = quorvel::bench::BbsLogBlock(maker, keys);
    else
      block = LogBlock(maker, keys);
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
                 " [--seed N] [--long-line BYTES] [--bbs | --words]\n";
    return 2;
  }
  Maker maker(options.seed);
  std::vector<std::string> keys = options.words
                                      ? quorvel::bench::WordKeys(options.doors)
                                      : maker.Keys(options.doors);
  std::string list, key_lines;
  for (size_t i = 0; i < keys.size(); ++i) {
    list += keys[i] + " * Door number " + std::to_string(i + 1) + "\r\n";
    key_lines += keys[i] + "\n";
  }
  bool ok = WriteFile(options.dir + "/config.tg", std::string(400, '\0')) &&
            WriteFile(options.dir + "/quorvel.lst", list) &&
            WriteFile(options.dir + "/keys", key_lines) &&
            WriteLog(maker, options, keys);
  if (!ok)
    std::cerr << "quorvel_make_log: cannot write in " << options.dir << "\n";
  return ok ? 0 : 1;
}
