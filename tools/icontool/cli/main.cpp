// icontool: reads, writes and inspects PNG icons through the icon-library
// host and the tessel module.
#include <cstdio>

#include "cli/commands.h"
#include "run/exit_status.h"
#include "text/icon_names.h"
#include "cli/options.h"
#include "text/output_stream.h"
#include "run/tool_session.h"
#include "run/until_exit.h"

int main(int argc, char** argv) {
    TakeWriteSignalsAsErrors();
    ParsedCommandLine parsed = ParseCommandLine(argc, argv);
    if (parsed.exitNow) return *parsed.exitNow;

    KeptUntilExit<ToolSession> kept(new ToolSession);
    ToolSession& session = *kept;
    std::string error;
    if (!session.Open(parsed.options.readMode, &error)) {
        std::fprintf(stderr, "icontool: %s\n", Printable(error).c_str());
        return kExitFailed;
    }

    return parsed.options.command->run(session, parsed.options);
}
