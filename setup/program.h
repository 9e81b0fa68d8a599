// The set-up program's run: banner, the menu directory from config.tg, the
// listing of the menu files, and a fresh raw door list from their commands.
#ifndef SETUP_PROGRAM_H_
#define SETUP_PROGRAM_H_

#include <chrono>

#include "common/directory_lock.h"
#include "platform/dos_find.h"
#include "platform/dos_fs.h"
#include "platform/screen.h"

namespace quorvel {

struct SetupEnv {
  DosFs* fs;
  DosFind* find;
  Screen* screen;
  // How long to wait for another run that holds the BBS directory.
  std::chrono::milliseconds lock_wait = kLockWaitLimit;
};

// Runs the program; gives the exit code.
int RunSetup(const SetupEnv& env);

}  // namespace quorvel

#endif  // SETUP_PROGRAM_H_
