#include <csignal>
#include <cstdio>

#include "platform/sound/linux_exec.h"
#include "platform/sound/linux_libraries.h"
#include "sound/player/player.h"

int main(int argc, char **argv) {
  // Debug lines are read as they come, also through a pipe.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // A reader that goes away must not end the player before it has freed its
  // port and closed its output; lost lines are only lost lines.
  std::signal(SIGPIPE, SIG_IGN);
  warbler::LinuxExec exec(/*catchBreak=*/true);
  warbler::LinuxLibraries libraries(exec);
  return warbler::RunWarbler(argc, argv, libraries, exec, stdout);
}
