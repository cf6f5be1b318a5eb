#include <csignal>
#include <cstdio>

#include "platform/linux_exec.h"
#include "sound/remote/remote.h"

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);  // the return code stays 0 whoever reads the output
    LinuxExec exec;
    return warbler::RunWarblerBreak(argc, argv, exec, stdout);
}
