// qvstat: the door statistics web page, CSV files and bulletin for callers,
// from the door history that quorvel keeps.
#include "pages/program.h"
#include "platform/clock.h"
#include "platform/command_tail.h"
#include "platform/dos_fs.h"
#include "platform/screen.h"

int main(int argc, char** argv) {
  auto fs = quorvel::MakeHostFs();
  auto screen = quorvel::MakeStdoutScreen();
  auto clock = quorvel::MakeSystemClock();
  quorvel::PagesEnv env{fs.get(), screen.get(), clock.get()};
  return quorvel::RunPages(quorvel::CommandTail(argc, argv), env);
}
