// icontool: reads, writes and inspects PNG icons through the icon-library
// host and the tessel module.
#include <cstdio>

#include "commands.h"
#include "exit_status.h"
#include "icon_names.h"
#include "options.h"
#include "output_stream.h"
#include "tool_session.h"

int main(int argc, char** argv) {
    TakeWriteSignalsAsErrors();
    ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (parsed.exitNow) return *parsed.exitNow;

    ToolSession session;
    std::string error;
    if (!session.Open(parsed.options.readMode, &error)) {
        std::fprintf(stderr, "icontool: %s\n", Printable(error).c_str());
        return kExitFailed;
    }

    return parsed.options.command->run(session, parsed.options);
}
