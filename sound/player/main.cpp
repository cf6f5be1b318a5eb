#include <csignal>
#include <cstdio>
#include <string>

#include "platform/sound_system.h"
#include "sound/player/player.h"

int main(int argc, char** argv) {
    // Debug lines are read as they come, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // A reader that goes away must not end the player before it has freed its
    // port and closed its output; lost lines are only lost lines.
    std::signal(SIGPIPE, SIG_IGN);
    // The one line the player says without the debug switch, apart from its
    // usage text: that the output asked for in WARBLER_AUDIO is not there.
    SoundSystem system([](const std::string& why) { std::fprintf(stderr, "Warbler: %s\n", why.c_str()); });
    system.exec.CatchBreak();
    return warbler::RunWarbler(argc, argv, system.exec, stdout);
}
