// qvset: builds a raw door list from the BBS's menu files.
#include "platform/command_tail.h"
#include "platform/dos_find.h"
#include "platform/dos_fs.h"
#include "platform/screen.h"
#include "setup/program.h"

int main(int argc, char** argv) {
  auto fs = quorvel::MakeHostFs();
  auto find = quorvel::MakeHostFind();
  auto screen = quorvel::MakeStdoutScreen();
  quorvel::SetupEnv env{fs.get(), find.get(), screen.get()};
  return quorvel::RunSetup(env, quorvel::CommandTail(argc, argv));
}
