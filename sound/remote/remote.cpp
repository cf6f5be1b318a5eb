/*
 * Turns one word of the command line into one control message and puts it on the port of a running
 * player. The port name is built by the same helpers the player uses, so equal port numbers meet.
 * No reply is awaited: a result of 0 after sending means that the message was put on the port, not
 * that the player has acted on it.
 */
#include "sound/remote/remote.h"

#include "sound/common/complaint.h"
#include "sound/common/keyword.h"
#include "sound/common/port_name.h"
#include "sound/common/warblermsg.h"

namespace warbler {
namespace {

constexpr char kProgram[] = "Warbler_Break";
constexpr char kUsage[] = "Usage : 'Warbler_Break UP/DOWN/STOP num_Msg_Port [debug]'.";

void PrintLine(std::FILE* out, const char* line) {
    std::fputs(line, out);
    std::fputc('\n', out);
}

}  // namespace

int RunWarblerBreak(int argc, char** argv, ExecIFace& exec, std::FILE* out, std::FILE* err) noexcept {
    if (argc < 3) {
        PrintLine(out, kUsage);
        return kReturnOk;
    }
    // The first call upper-cases argv[1], so the debug line below prints "UP" for a typed "up".
    // Whole words are compared, so at most one of the three is true.
    const bool up = MatchKeyword(argv[1], "UP");
    const bool down = MatchKeyword(argv[1], "DOWN");
    const bool stop = MatchKeyword(argv[1], "STOP");
    char portNumber[kPortNumberSize];
    CopyPortNumber(portNumber, argv[2]);
    const bool debug = argc > 3 && MatchKeyword(argv[3], "DEBUG");
    if (debug) PrintLine(out, argv[1]);
    // A message without one of the three texts must never reach a player.
    if (!up && !down && !stop) {
        PrintLine(out, kUsage);
        return kReturnOk;
    }

    char portName[kPortNameSize];
    BuildPortName(portName, portNumber);
    if (debug) std::fprintf(out, "Message port name = %s\n", portName);

    Warblermsg msg{};
    msg.header.mn_Node.ln_Type = NT_MESSAGE;
    msg.header.mn_ReplyPort = nullptr;
    msg.header.mn_Length = sizeof msg;
    msg.soundMessage = stop ? kStopText : up ? kUpText : kDownText;
    if (debug) std::fprintf(out, "Warblermsg->soundMessage = %s\n", msg.soundMessage);

    if (debug) std::fprintf(out, "Searching for Message port '%s'\n", portName);
    // Finding and sending belong together: Forbid is there so that the port cannot go away between
    // the two calls. Permit follows on both outcomes.
    exec.Forbid();
    MsgPort* port = exec.FindPort(portName);
    // PutMsg copies the text, so msg may go with this stack frame.
    const bool sent = port != nullptr && exec.PutMsg(port, &msg.header);
    exec.Permit();
    if (debug) {
        if (sent)
            std::fprintf(out, "Message sent to Message port : '%s'\n", portName);
        else
            std::fprintf(out, "Message port '%s' not found\n", portName);
    }
    // Covers a missing port and a refused message alike.
    if (!sent) {
        Complain(err, kProgram, "no player listens on the message port ", portName, "");
        return kReturnFail;
    }
    return kReturnOk;
}

}  // namespace warbler
