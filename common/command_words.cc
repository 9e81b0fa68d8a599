// Help and version words.
#include "common/command_words.h"

#include <string>

#include "common/text.h"

namespace quorvel {

CommandWord FindCommandWord(std::string_view command_tail) {
  std::string word = Trim(command_tail);
  if (CaseBlindEqual(word, "--version")) return CommandWord::kVersion;
  for (const char* help : {"--help", "-h", "/?"})
    if (CaseBlindEqual(word, help)) return CommandWord::kHelp;
  return CommandWord::kNone;
}

// The build passes the project's version, the one its packages carry.
std::string PackageLine() {
  return std::string("package ") + QUORVEL_PACKAGE_VERSION;
}

}  // namespace quorvel
