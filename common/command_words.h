// The words that ask either program about itself instead of running it.
#ifndef COMMON_COMMAND_WORDS_H_
#define COMMON_COMMAND_WORDS_H_

#include <string>
#include <string_view>

namespace quorvel {

enum class CommandWord {
  kNone,     // anything else: the program runs as usual
  kHelp,     // "--help", "-h" or "/?": show the syntax
  kVersion,  // "--version": show the version
};

// The word that the whole command tail, spaces around it aside, spells;
// letters in any case.
CommandWord FindCommandWord(std::string_view command_tail);

// The line that --version shows after the program's banner: the version of
// the package that holds both programs, "package 1.01".
std::string PackageLine();

}  // namespace quorvel

#endif  // COMMON_COMMAND_WORDS_H_
