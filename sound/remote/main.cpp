#include <csignal>
#include <cstdio>

#include "platform/linux_exec.h"
#include "sound/remote/remote.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);             // the return code says what happened, whoever reads the output
    std::setvbuf(stderr, nullptr, _IOLBF, 0);  // a complaint leaves in one piece
    LinuxExec exec;
    return warbler::RunWarblerBreak(argc, argv, exec, stdout, stderr);
}
