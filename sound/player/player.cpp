/*
 * Plays one sound for a given number of cycles while other programs change its volume or stop it
 * through a named port. RunWarbler takes the libraries, reads the arguments, loads the sound and
 * makes the port, in that order, and then hands over to Player::Loop. The loop sleeps in Wait and
 * reacts to three signals: a message, the end of the sample and CTRL-C. Each of them can set the
 * shared done flag, which ends the loop and leads to the release of port, sound and libraries.
 */
#include "sound/player/player.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/datatypes.h"
#include "sound/common/complaint.h"
#include "sound/common/keyword.h"
#include "sound/common/port_name.h"
#include "sound/common/warblermsg.h"

namespace warbler {
namespace {

constexpr char kProgram[] = "Warbler";
constexpr char kUsage[] =
    "Usage : 'Warbler RAM:Test.wav number_of_cycles volume volume_increment num_msg_port [debug]'.";

struct LibrarySpec {
    const char* name;
    std::uint32_t version;
};
constexpr LibrarySpec kLibraries[] = {
    {"graphics.library", 0}, {"intuition.library", 0}, {"datatypes.library", 39}};
constexpr int kLibraryCount = 3;
// Index of datatypes.library in kLibraries. DataTypes() casts the interface at this place, so the
// two must change together.
constexpr int kDataTypes = 2;

/// What was acquired, released in the platform's order on every way out:
/// the interfaces first, then the libraries, each in the order taken.
class HeldLibraries {
public:
    explicit HeldLibraries(ExecIFace& exec) : exec_(exec) {}
    ~HeldLibraries() {
        // After a failed Acquire the entries not reached are still null and are skipped, so a
        // partial acquisition is released by the same code.
        for (Interface* iface : interfaces_)
            if (iface != nullptr) exec_.DropInterface(iface);
        for (Library* base : bases_)
            if (base != nullptr) exec_.CloseLibrary(base);
    }
    HeldLibraries(const HeldLibraries&) = delete;
    HeldLibraries& operator=(const HeldLibraries&) = delete;

    /// Stops at the first failure and says which on err.
    bool Acquire(std::FILE* err) {
        for (int i = 0; i < kLibraryCount; ++i) {
            bases_[i] = exec_.OpenLibrary(kLibraries[i].name, kLibraries[i].version);
            if (bases_[i] == nullptr) {
                char version[32];
                std::snprintf(version, sizeof version, " version %u",
                              static_cast<unsigned>(kLibraries[i].version));
                Complain(err, kProgram, "cannot open ", kLibraries[i].name, version);
                return false;
            }
        }
        // Interfaces are asked for only once all three libraries are open, so no null base is
        // passed here.
        for (int i = 0; i < kLibraryCount; ++i) {
            interfaces_[i] = exec_.GetInterface(bases_[i], "main", 1, nullptr);
            if (interfaces_[i] == nullptr) {
                Complain(err, kProgram, "cannot get the main interface of ", kLibraries[i].name, "");
                return false;
            }
        }
        return true;
    }
    /// The main interface of datatypes.library is the datatypes interface.
    DataTypesIFace& DataTypes() const { return *static_cast<DataTypesIFace*>(interfaces_[kDataTypes]); }

private:
    ExecIFace& exec_;
    Library* bases_[kLibraryCount] = {};
    Interface* interfaces_[kLibraryCount] = {};
};

/// As atoi reads it, without atoi's undefined overflow.
std::int32_t ReadNumber(const char* text) {
    // Reading stops at the first character that is not a digit, and text without a number gives 0:
    // "3x" is 3, "abc" is 0. For the cycle count, 0 means repeat.
    return static_cast<std::int32_t>(std::strtol(text, nullptr, 10));
}

// Widens with the sign kept, so -1 becomes all ones at pointer width and reads back as -1.
std::uintptr_t TagValue(std::int32_t value) {
    return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(value));
}

// State of one run. It owns nothing: RunWarbler makes and disposes of the sound, which must be set
// before SetVolume or Loop is called.
struct Player {
    ExecIFace& exec;
    DataTypesIFace& dt;
    std::FILE* out;
    bool debug = false;
    std::int32_t cyclesLeft = 0;
    std::int32_t cyclesGiven = 0;
    std::int16_t volume = 0;
    std::int16_t increment = 0;
    char portName[kPortNameSize] = {};
    bool done = false;
    Object* sound = nullptr;

    void SetVolume() {
        const TagItem tags[] = {{SDTA_Volume, TagValue(volume)}, {TAG_DONE, 0}};
        dt.SetDTAttrsA(sound, nullptr, nullptr, tags);
        if (debug) std::fprintf(out, "Volume is now at %d\n", volume);
    }

    // The text must match exactly, case included; an unknown or null text changes nothing.
    void HandleMessage(const Warblermsg& msg) {
        const char* text = msg.soundMessage != nullptr ? msg.soundMessage : "";
        if (debug) std::fprintf(out, "I received the message %s\n", text);
        if (std::strcmp(text, kStopText) == 0) {
            if (debug) std::fprintf(out, "'%s' is the stop message => Abort \n", text);
            done = true;
        }
        if (std::strcmp(text, kUpText) == 0) {
            // With volume 60 and increment 10 the sum 70 is cut to 64 before it is sent to the
            // sound. Going down, 5 less 10 gives -5, which becomes 0.
            volume = static_cast<std::int16_t>(volume + increment);
            if (volume > 64) volume = 64;
            SetVolume();
        }
        if (std::strcmp(text, kDownText) == 0) {
            volume = static_cast<std::int16_t>(volume - increment);
            if (volume < 0) volume = 0;
            SetVolume();
        }
    }

    void Loop(MsgPort* port) {
        const uint32_t portSignal = uint32_t{1} << port->mp_SigBit;
        const uint32_t waitFor = portSignal | SIGBREAKF_CTRL_C | kEndOfSampleSignal;
        const dtTrigger play{DTM_TRIGGER, nullptr, STM_PLAY, nullptr};
        // This starts the first cycle. The end-of-sample branch starts the later ones with the
        // same trigger.
        dt.DoDTMethodA(sound, nullptr, nullptr, &play);
        if (debug) std::fprintf(out, "Waiting for messages or CTRL-C on message port %s\n", portName);
        while (!done) {
            // One Wait may return several signals at once, so they are tested one after another
            // and not as alternatives.
            const uint32_t received = exec.Wait(waitFor);
            if ((received & portSignal) != 0) {
                // Every message queued by now, oldest first: one signal may stand for
                // several messages.
                while (const Message* msg = exec.GetMsg(port))
                    HandleMessage(*reinterpret_cast<const Warblermsg*>(msg));
            }
            if ((received & kEndOfSampleSignal) != 0) {
                if (debug)
                    std::fprintf(out, "'Sample n\u00b0%d is over' received on message port '%s'\n",
                                 cyclesLeft, portName);
                // The count falls after the sample has ended: 3 cycles give 3, 2, 1 in the debug
                // lines, and the third signal ends the loop. Subtracting as unsigned keeps a count
                // that began at 0 or below free of signed overflow; it goes on from 0 to -1 and
                // the sound is triggered again.
                cyclesLeft = static_cast<std::int32_t>(static_cast<std::uint32_t>(cyclesLeft) - 1u);
                if (cyclesLeft == 0) {
                    if (debug) std::fprintf(out, "Cycle number : %d\n", cyclesGiven);
                    done = true;
                } else {
                    dt.DoDTMethodA(sound, nullptr, nullptr, &play);
                }
            }
            if ((received & SIGBREAKF_CTRL_C) != 0) {
                if (debug) std::fprintf(out, "CTRL-C received on message port '%s'\n", portName);
                done = true;
            }
        }
    }
};

void PrintLine(std::FILE* out, const char* line) {
    std::fputs(line, out);
    std::fputc('\n', out);
}

}  // namespace

int RunWarbler(int argc, char** argv, ExecIFace& exec, std::FILE* out, std::FILE* err) noexcept {
    // Declared first and so destroyed last: the libraries stay open until the sound and the port
    // are gone, whichever return is taken.
    HeldLibraries held(exec);
    if (!held.Acquire(err)) return kReturnFail;
    // Valid only because Acquire has succeeded; before that the interface could be null.
    DataTypesIFace* dt = &held.DataTypes();
    // The libraries come before this check, so a run with too few arguments still fails with 20
    // when one of them is missing.
    if (argc < 6) {
        PrintLine(out, kUsage);
        return kReturnOk;
    }

    Player player{exec, *dt, out};
    player.cyclesLeft = player.cyclesGiven = ReadNumber(argv[2]);
    const bool repeat = player.cyclesGiven == 0;
    player.volume = static_cast<std::int16_t>(ReadNumber(argv[3]));
    player.increment = static_cast<std::int16_t>(ReadNumber(argv[4]));
    char portNumber[kPortNumberSize];
    CopyPortNumber(portNumber, argv[5]);
    if (argc > 6) player.debug = MatchKeyword(argv[6], "DEBUG");
    const bool debug = player.debug;
    // MatchKeyword has already changed argv[6] in place, so a typed "debug" is listed as "DEBUG".
    if (debug)
        for (int i = 0; i < argc; ++i) std::fprintf(out, "%d argv[%s]\n", i, argv[i]);

    Task* self = exec.FindTask(nullptr);
    // The signal entry carries the whole mask 0x80000, the constant Loop waits for, and the task
    // is this one, since Loop's Wait runs on it.
    const TagItem tags[] = {
        {DTA_GroupID, GID_SOUND},
        {SDTA_Volume, TagValue(player.volume)},
        {DTA_Repeat, repeat ? 1u : 0u},
        {SDTA_Pan, 0},
        {SDTA_SignalTask, reinterpret_cast<std::uintptr_t>(self)},
        {SDTA_SignalBit, kEndOfSampleSignal},
        {TAG_DONE, 0},
    };
    errno = 0;  // the datatypes leave errno saying why a file is no sound, 0 for its content
    player.sound = dt->NewDTObjectA(argv[1], tags);
    if (player.sound == nullptr) {
        // Taken at once, because the output calls that follow may change errno.
        const int why = errno;
        if (debug) PrintLine(out, "KO, is it really a sound file ?");
        Complain(err, kProgram, "cannot read ", argv[1], " as a sound",
                 why != 0 ? std::strerror(why) : nullptr);
        return kReturnFail;
    }
    if (debug) {
        std::fprintf(out, "Number of cycle(s) %d\n", player.cyclesGiven);
        std::fprintf(out, "Volume %d\n", player.volume);
        std::fprintf(out, "Volume increment %d\n", player.increment);
    }
    BuildPortName(player.portName, portNumber);
    if (debug) std::fprintf(out, "Message Port Name = %s\n", player.portName);

    errno = 0;  // exec leaves errno saying why a port cannot be made
    // Made only after the sound has loaded, so an unreadable file never puts up a port, and before
    // the first trigger, so the remote control can find the player from the start of play.
    MsgPort* port = exec.AllocPort(player.portName);
    if (port == nullptr) {
        // Kept before the disposal and the debug output, either of which may overwrite the cause.
        const int why = errno;
        dt->DisposeDTObject(player.sound);
        if (debug) PrintLine(out, "Finish !");
        Complain(err, kProgram, "cannot create the message port ", player.portName, "",
                 why == EADDRINUSE ? "another player holds that port number"
                 : why != 0        ? std::strerror(why)
                                   : nullptr);
        return kReturnFail;
    }
    if (debug) std::fprintf(out, "Message port '%s' created\n", player.portName);

    player.Loop(port);

    if (debug) std::fprintf(out, "Message port '%s' will be freed\n", player.portName);
    // The port and the sound go in the reverse of the order they were made. The sound must be
    // disposed of here, while held still keeps the datatypes interface that dt points to.
    exec.FreePort(port);
    dt->DisposeDTObject(player.sound);
    if (debug) PrintLine(out, "Finish !");
    return kReturnOk;
}

}  // namespace warbler
