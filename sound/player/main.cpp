#include <csignal>
#include <cstdio>
#include <string>

#include "platform/sound_system.h"
#include "sound/player/player.h"

int main(int argc, char** argv) {
    // Debug lines are read as they come, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::setvbuf(stderr, nullptr, _IOLBF, 0);  // a complaint leaves in one piece
    // A reader that goes away must not end the player before it has freed its
    // port and closed its output; lost lines are only lost lines.
    std::signal(SIGPIPE, SIG_IGN);
    // Said on standard error, debug switch or not: that the sound is not
    // heard (no sound device, or WARBLER_AUDIO names an output not there).
    SoundSystem system([](const std::string& why) { std::fprintf(stderr, "Warbler: %s\n", why.c_str()); });
    system.exec.CatchBreak();
    return warbler::RunWarbler(argc, argv, system.exec, stdout, stderr);
}
