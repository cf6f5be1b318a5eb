// Public ports on Linux: naming, the port directory, locks, hostile senders
// and the wait over all signal sources.

#include <fcntl.h>
#include <signal.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <thread>

#include "platform/linux_exec.h"
#include "platform/port_directory.h"
#include "platform/port_wire.h"
#include "support.h"

namespace warbler::test {
namespace {

namespace fs = std::filesystem;

/// Points the port directory at a private temporary directory.
class PortTest : public ::testing::Test {
protected:
    // Saves the caller's variable before replacing it, so that TearDown can put back what was
    // there. The port directory itself is not created here. It does not exist until a port is
    // allocated or a test makes it.
    void SetUp() override {
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old != nullptr) saved_ = old;
        // The flag is kept beside the text because a variable that was set but empty and one that
        // was never set would both leave saved_ empty, and TearDown treats them differently.
        hadOld_ = old != nullptr;
        setenv("XDG_RUNTIME_DIR", dir_.Path().c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_)
            setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
    }
    std::string PortsDir() const { return dir_.File("warbler"); }
    // Asks PortFileName for the file name, so the tests that touch the socket directly follow the
    // same naming as the ports themselves.
    std::string SocketPath(const std::string& name) const {
        return PortsDir() + "/" + PortFileName(PortsDir(), name);
    }
    /// Sends through a second exec, as another program would.
    static bool Send(const std::string& name, const char* text) {
        LinuxExec sender;
        TextMessage msg;
        msg.tm_Text = text;
        // Lookup and put share one Forbid/Permit pair, the Exec convention for using a port that
        // belongs to someone else.
        sender.Forbid();
        MsgPort* port = sender.FindPort(name.c_str());
        // A null port short-circuits the put, so false means either that no such port was found or
        // that the put was refused.
        const bool sent = port != nullptr && sender.PutMsg(port, &msg.tm_Message);
        sender.Permit();
        return sent;
    }
    // Takes messages until GetMsg returns null, in arrival order. The cast holds only while
    // tm_Message sits at the start of TextMessage. Each text is copied into a string, so the
    // result does not depend on how long the messages live.
    static std::vector<std::string> Drain(LinuxExec& exec, MsgPort* port) {
        std::vector<std::string> texts;
        while (Message* msg = exec.GetMsg(port))
            texts.emplace_back(reinterpret_cast<TextMessage*>(msg)->tm_Text);
        return texts;
    }
    /// A raw client that sends exactly these bytes.
    bool SendRaw(const std::string& name, const std::string& bytes, bool sendAtAll = true) {
        // SOCK_SEQPACKET keeps packet boundaries, so one send arrives as one packet and a short or
        // long one cannot merge with its neighbour.
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = SocketPath(name);
        std::memcpy(address.sun_path, path.c_str(), path.size());
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // True means only that the kernel took the bytes, not that the port accepted them.
        // MSG_NOSIGNAL turns a vanished receiver into a failed send instead of a SIGPIPE that
        // would end the test program.
        if (ok && sendAtAll)
            ok = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
        close(fd);
        return ok;
    }

    TempDir dir_;
    std::string saved_;
    bool hadOld_ = false;
};

TEST_F(PortTest, MessagesArriveInOrderUnderTheExactName) {
    LinuxExec exec;
    MsgPort* port = exec.AllocPort("Warbler_Port_1");
    ASSERT_NE(port, nullptr);
    const uint32_t mask = uint32_t{1} << port->mp_SigBit;
    // The mask has a single bit, so the AND equals it exactly when that bit is one of the two
    // excluded ones. With mp_SigBit 19 the mask would be 0x80000 and the check would fail.
    EXPECT_NE(mask & (SIGBREAKF_CTRL_C | 0x80000), mask);
    // Near misses on both sides of the real name: an added zero and a missing number. Neither may
    // be matched by prefix or by numeric value.
    EXPECT_FALSE(Send("Warbler_Port_01", "Monte le son"));
    EXPECT_FALSE(Send("Warbler_Port_", "Monte le son"));
    EXPECT_TRUE(Send("Warbler_Port_1", "Monte le son"));
    EXPECT_TRUE(Send("Warbler_Port_1", "Baisse le son"));
    EXPECT_TRUE(Send("Warbler_Port_1", "Coupe moi ce son!"));
    // Three messages share one signal bit, so a single Wait may stand for all of them. This is why
    // a receiver has to drain the port after waking and not take just one message.
    EXPECT_EQ(exec.Wait(mask | SIGBREAKF_CTRL_C), mask);
    EXPECT_EQ(Drain(exec, port),
              (std::vector<std::string>{"Monte le son", "Baisse le son", "Coupe moi ce son!"}));
    exec.FreePort(port);
    EXPECT_FALSE(Send("Warbler_Port_1", "Monte le son"));
    // Freeing a port removes all its files, and the failed lookup just before must not leave any
    // behind either.
    EXPECT_TRUE(fs::is_empty(PortsDir()));
}

TEST_F(PortTest, ANameHeldByALivePortCannotBeTakenButALeftOneIsReclaimed) {
    LinuxExec exec;
    MsgPort* port = exec.AllocPort("Warbler_Port_9");
    ASSERT_NE(port, nullptr);
    // The refusal must hold within one exec, between two execs of the same process, and later
    // between processes. A lock that counted only per process would pass just the last of these.
    EXPECT_EQ(exec.AllocPort("Warbler_Port_9"), nullptr);
    LinuxExec other;
    EXPECT_EQ(other.AllocPort("Warbler_Port_9"), nullptr);
    exec.FreePort(port);
    port = other.AllocPort("Warbler_Port_9");
    ASSERT_NE(port, nullptr);
    other.FreePort(port);

    // A process that dies holding the port leaves its files behind.
    int ready[2];
    // The pipe tells the parent when the child holds the port. Without it the checks below could
    // run before the child had allocated anything.
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        LinuxExec crashing;
        const char ok = crashing.AllocPort("Warbler_Port_9") != nullptr ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    EXPECT_EQ(exec.AllocPort("Warbler_Port_9"), nullptr);  // still alive
    // SIGKILL cannot be caught, so none of the child's cleanup runs. Waiting for it afterwards
    // makes sure that the process is gone before the name is claimed again.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    // Shows that the socket file really was left over, so the allocation that follows has to
    // reclaim it. symlink_status looks at the entry itself and follows no link.
    EXPECT_TRUE(fs::exists(fs::symlink_status(SocketPath("Warbler_Port_9"))));
    port = exec.AllocPort("Warbler_Port_9");
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(Send("Warbler_Port_9", "Monte le son"));
    exec.Wait(uint32_t{1} << port->mp_SigBit);
    EXPECT_EQ(Drain(exec, port), std::vector<std::string>{"Monte le son"});
}

TEST_F(PortTest, UnsafePortDirectoriesAreRefused) {
    const std::string elsewhere = dir_.File("elsewhere");
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"open to others",
         [&] {
             mkdir(PortsDir().c_str(), 0755);
             // mkdir applies the umask and chmod does not. With a umask of 077 the mkdir alone
             // would give 0700 and the case would test nothing.
             chmod(PortsDir().c_str(), 0755);
         }},
        {"open to the group",
         [&] {
             mkdir(PortsDir().c_str(), 0700);
             chmod(PortsDir().c_str(), 0770);
         }},
        {"a symbolic link", [&] { symlink(elsewhere.c_str(), PortsDir().c_str()); }},
        {"a file", [&] { close(open(PortsDir().c_str(), O_CREAT | O_WRONLY, 0600)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a port directory. For the symbolic link, remove_all deletes the
        // link and leaves its target alone.
        fs::remove_all(PortsDir());
        c.make();
        LinuxExec exec;
        EXPECT_EQ(exec.AllocPort("Warbler_Port_1"), nullptr);
        EXPECT_EQ(exec.FindPort("Warbler_Port_1"), nullptr);
    }
    // The link's target has mode 0700 and belongs to this user, so only the link itself can be the
    // ground for refusal. An empty target shows that nothing was created through it.
    EXPECT_TRUE(fs::is_empty(elsewhere));
    // Giving a directory away takes root, so this case runs only then. The mode is 0700, which
    // leaves the owner as the sole reason to refuse.
    if (geteuid() == 0) {
        fs::remove_all(PortsDir());
        ASSERT_EQ(mkdir(PortsDir().c_str(), 0700), 0);
        ASSERT_EQ(chown(PortsDir().c_str(), 65534, 65534), 0);
        LinuxExec exec;
        EXPECT_EQ(exec.AllocPort("Warbler_Port_1"), nullptr);
    }
}

TEST_F(PortTest, TheDirectoryIsMadePrivateWhateverTheUmask) {
    // A umask of 0 lets the requested mode through unfiltered, so a directory asked for with wider
    // rights would show up in the check below.
    const mode_t old = umask(0);
    LinuxExec exec;
    ASSERT_NE(exec.AllocPort("Warbler_Port_1"), nullptr);
    umask(old);
    struct stat st {};
    ASSERT_EQ(lstat(PortsDir().c_str(), &st), 0);
    // The mask 07777 takes in the set-id and sticky bits as well, so the mode must be exactly
    // 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(PortTest, HostileNamesStayInsideThePortDirectory) {
    LinuxExec exec;
    const std::string names[] = {"Warbler_Port_/",
                                 "Warbler_Port_../../x",
                                 "Warbler_Port_..",
                                 "Warbler_Port_ a b ",
                                 "Warbler_Port_\xff\xfe\x80",
                                 "Warbler_Port_a/b/c",
                                 "Warbler_Port_%2F",
                                 "Warbler_Port_\n"};
    std::vector<MsgPort*> ports;
    for (const auto& name : names) {
        MsgPort* port = exec.AllocPort(name.c_str());
        ASSERT_NE(port, nullptr) << name;
        ports.push_back(port);
    }
    // Walks the whole temporary directory. An entry must be the port directory or lie directly in
    // it, so a slash taken as a separator would show as an entry with another parent.
    for (const auto& entry : fs::recursive_directory_iterator(dir_.Path())) {
        EXPECT_EQ(entry.path().parent_path().string() == PortsDir() || entry.path().string() == PortsDir(),
                  true)
            << entry.path();
    }
    // All the ports stay open together and each is sent its own name as text, so a message that
    // reached the wrong port would show in the comparison.
    for (std::size_t i = 0; i < ports.size(); ++i) {
        ASSERT_TRUE(Send(names[i], names[i].c_str())) << names[i];
        exec.Wait(uint32_t{1} << ports[i]->mp_SigBit);
        EXPECT_EQ(Drain(exec, ports[i]), std::vector<std::string>{names[i]});
    }
}

TEST_F(PortTest, MalformedPacketsAreDroppedAndThePortKeepsWorking) {
    LinuxExec exec;
    MsgPort* port = exec.AllocPort("Warbler_Port_5");
    ASSERT_NE(port, nullptr);
    std::string forOther;
    // Well formed but addressed to port 6. Sent to the socket of port 5, it can be turned away
    // only if the receiver checks the name inside the packet.
    ASSERT_TRUE(EncodeWireMessage("Warbler_Port_6", "Coupe moi ce son!", forOther));
    std::string good;
    ASSERT_TRUE(EncodeWireMessage("Warbler_Port_5", "Monte le son", good));
    EXPECT_TRUE(SendRaw("Warbler_Port_5", "garbage"));
    EXPECT_TRUE(SendRaw("Warbler_Port_5", forOther));
    // One byte too few, then 2000 too many: the length has to match in both directions, even
    // though the start of each packet is valid.
    EXPECT_TRUE(SendRaw("Warbler_Port_5", good.substr(0, good.size() - 1)));
    EXPECT_TRUE(SendRaw("Warbler_Port_5", good + std::string(2000, 'x')));
    EXPECT_TRUE(SendRaw("Warbler_Port_5", "", false));  // connects and hangs up
    EXPECT_TRUE(SendRaw("Warbler_Port_5", good));
    // The valid packet goes last, so its text arriving alone shows both that the earlier ones were
    // dropped and that the port survived them.
    exec.Wait(uint32_t{1} << port->mp_SigBit);
    EXPECT_EQ(Drain(exec, port), std::vector<std::string>{"Monte le son"});
}

TEST_F(PortTest, PeersOfAnotherUserAreDroppedUnread) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    LinuxExec exec;
    MsgPort* port = exec.AllocPort("Warbler_Port_3");
    ASSERT_NE(port, nullptr);
    std::string stop;
    ASSERT_TRUE(EncodeWireMessage("Warbler_Port_3", "Coupe moi ce son!", stop));
    const std::string path = SocketPath("Warbler_Port_3");
    // The packet must really have been sent. If the other user had been stopped on the way to the
    // socket, the test would pass without the peer check being used.
    ASSERT_EQ(SendAsOtherUser(path, stop), kSentAsOtherUser) << "the other user could not reach the port";
    ASSERT_TRUE(Send("Warbler_Port_3", "Monte le son"));
    exec.Wait(uint32_t{1} << port->mp_SigBit);
    EXPECT_EQ(Drain(exec, port), std::vector<std::string>{"Monte le son"});
}

TEST_F(PortTest, WaitReturnsOnlyTheAskedSignalsAndKeepsTheRest) {
    LinuxExec exec;
    // Has to come before raise(SIGINT) below, since the default action of that signal ends the
    // process.
    ASSERT_TRUE(exec.CatchBreak());
    Task* self = exec.FindTask(nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(exec.FindTask("someone"), nullptr);
    // The delay makes it likely that Wait is already blocked when both bits are raised from the
    // other thread.
    std::thread raiser([&] {
        std::this_thread::sleep_for(20ms);
        exec.Signal(self, 0x80000 | 0x40000);
    });
    EXPECT_EQ(exec.Wait(0x80000), 0x80000u);
    raiser.join();
    // The first Wait left 0x40000 pending and consumed 0x80000. Asking for both now gives 0x40000
    // alone, not 0xC0000.
    EXPECT_EQ(exec.Wait(0x40000 | 0x80000), 0x40000u);
    raise(SIGINT);
    EXPECT_EQ(exec.Wait(SIGBREAKF_CTRL_C | 0x80000), SIGBREAKF_CTRL_C);
    // An empty mask returns at once. Blocking would hang here, as no signal could ever satisfy it.
    EXPECT_EQ(exec.Wait(0), 0u);
}

}  // namespace
}  // namespace warbler::test
