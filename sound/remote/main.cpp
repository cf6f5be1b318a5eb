#include <cstdio>

#include "platform/sound/linux_exec.h"
#include "sound/remote/remote.h"

int main(int argc, char **argv) {
  warbler::LinuxExec exec(/*catchBreak=*/false);
  return warbler::RunWarblerBreak(argc, argv, exec, stdout);
}
