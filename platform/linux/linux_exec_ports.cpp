// Tasks, signals and public message ports of LinuxExec.
#include "platform/linux_exec.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/port_directory.h"
#include "platform/port_wire.h"
#include "platform/unique_fd.h"

namespace tessel {
namespace {

/// Every thread of a Linux program stands for a process: it has a current
/// directory, an environment and standard streams.
struct LinuxTask : Task {
    LinuxTask() : Task{{nullptr, nullptr, NT_PROCESS, 0, "process"}} {}
    // Signal bits raised but not yet taken by Wait. Atomic because Signal may run on any thread.
    std::atomic<uint32_t> received{0};
    UniqueFd wake;  // eventfd: another thread raised a signal
};

using Clock = std::chrono::steady_clock;

// Bounds that keep a flood of senders from growing the player: past them the
// listener is left alone and senders wait in the socket backlog.
constexpr std::size_t kQueueLimit = 256;
// Counts accepted connections whose packet has not arrived, separately for each port.
constexpr std::size_t kPendingLimit = 32;
// A sender that connects and then says nothing is dropped after this.
constexpr auto kPendingTimeout = std::chrono::seconds(2);
// How long a sender waits for a player that is too busy to accept.
constexpr int kSendTimeoutSeconds = 10;
constexpr uint8_t kEndOfSampleBit = 19;  // taken by the sound object, never given to a port
// Out of descriptors, the listener would stay readable and Wait would spin;
// it is left alone this long instead.
constexpr auto kAcceptBackoff = std::chrono::milliseconds(100);

// A signal handler receives no context pointer, so the pipe's write end has to be global. It is -1
// while no pipe is set up.
int gBreakWriteFd = -1;

// Limited to write, which is allowed inside a signal handler. errno is restored because the
// interrupted code may be about to read it.
void OnBreak(int) {
    const int saved = errno;
    const char byte = 'c';
    if (gBreakWriteFd >= 0) (void)!write(gBreakWriteFd, &byte, 1);
    errno = saved;
}

// Needs a non-blocking descriptor, otherwise the last read would hang. The bytes carry no meaning;
// only their arrival counts.
void Drain(int fd) {
    char buffer[64];
    while (read(fd, buffer, sizeof buffer) > 0) {}
}

bool FillAddress(sockaddr_un& address, const std::string& path) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // Leaves room for the terminating zero that memset put there: with the 108-byte sun_path of
    // Linux, 107 characters fit and 108 are refused.
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// The kernel supplies these credentials, so the other side cannot choose them. A failed query
// counts as a foreign user.
bool PeerIsOwnUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
    return peer.uid == geteuid();
}

struct LocalPort : MsgPort {
    std::string name;
    std::string directory;
    std::string file;
    UniqueFd directoryFd;
    // Holds the flock on the name's lock file. Closing it gives the name up, so it must outlast
    // the removal of both files.
    UniqueFd lock;
    UniqueFd listener;
    std::deque<std::string> queue;
    struct Pending {
        UniqueFd fd;
        Clock::time_point since;
    };
    std::vector<Pending> pending;
    // Owns the characters that current.tm_Text points to.
    std::string currentText;
    TextMessage current;
    Clock::time_point acceptPausedUntil{};
};

// A connection to a port of another process, good for a single message. PutMsg closes the socket
// but leaves the object until Permit clears it.
struct RemotePort : MsgPort {
    std::string name;
    UniqueFd socket;
};

// Reads the one packet a sender puts on its connection. False while there is
// nothing to read yet.
bool TakePacket(LocalPort& port, int fd) {
    unsigned char buffer[kMaxWirePacket + 1];
    // MSG_TRUNC reports the packet's real length even when the buffer is shorter, so an oversized
    // packet is recognised and dropped instead of being decoded as a fragment.
    const ssize_t size = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT | MSG_TRUNC);
    if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    if (size <= 0 || static_cast<std::size_t>(size) > kMaxWirePacket)
        return true;  // closed, failed or too long
    std::string text;
    // A packet that does not decode for this port's name is dropped, yet the connection still
    // counts as finished.
    if (DecodeWireMessage(buffer, static_cast<std::size_t>(size), port.name, text))
        port.queue.push_back(std::move(text));
    return true;
}

// Moves waiting packets into the queue, first from connections accepted earlier, then from new
// ones. Nothing here blocks. Erasing a pending entry closes its connection.
void Pump(LocalPort& port) {
    const auto now = Clock::now();
    std::erase_if(port.pending, [&](LocalPort::Pending& p) {
        // With 256 messages queued, connections are kept unread, even those past their time limit,
        // until GetMsg makes room.
        if (port.queue.size() >= kQueueLimit) return false;
        // The read is tried before the age is checked, so a packet that arrives late but is
        // already there is still accepted.
        return TakePacket(port, p.fd.Get()) || now - p.since > kPendingTimeout;
    });
    if (now < port.acceptPausedUntil) return;
    while (port.queue.size() < kQueueLimit && port.pending.size() < kPendingLimit) {
        UniqueFd connection(accept4(port.listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (!connection.Valid()) {
            // Other errors, such as EAGAIN on an empty backlog, end the loop without a pause.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                port.acceptPausedUntil = now + kAcceptBackoff;
            break;
        }
        if (!PeerIsOwnUser(connection.Get())) continue;  // dropped unread
        // The packet has often arrived by now, so reading at once saves a trip through pending.
        if (!TakePacket(port, connection.Get())) port.pending.push_back({std::move(connection), now});
    }
}

// Mirrors the conditions of Pump's accept loop. If Wait polled a listener that Pump would leave
// alone, poll would return immediately again and again.
bool CanAccept(const LocalPort& port, Clock::time_point now) {
    return port.queue.size() < kQueueLimit && port.pending.size() < kPendingLimit &&
           now >= port.acceptPausedUntil;
}

}  // namespace

struct LinuxExec::PortState {
    // Tasks by thread, each made on its first FindTask; the wake-up eventfd
    // only once the task signals or waits. Guarded by tasksLock, as any
    // thread may ask for its task. Everything else belongs to the one task
    // that uses the ports.
    std::mutex tasksLock;
    // Entries stay until the whole state is deleted, so a pointer from FindTask remains usable
    // after its thread has ended.
    std::map<std::thread::id, std::unique_ptr<LinuxTask>> tasks;
    LinuxTask* breakTask = nullptr;
    UniqueFd breakRead;
    UniqueFd breakWrite;
    bool catchesBreak = false;
    struct sigaction previousBreak {};
    std::vector<std::unique_ptr<LocalPort>> ports;
    // Results of FindPort, released together by the outermost Permit.
    std::vector<std::unique_ptr<RemotePort>> found;
    int forbidNesting = 0;

    // Looks the pointer up by address, so a foreign or stale port gives null instead of being
    // dereferenced.
    LocalPort* Local(MsgPort* port) {
        for (auto& p : ports)
            if (p.get() == port) return p.get();
        return nullptr;
    }
    RemotePort* Remote(MsgPort* port) {
        for (auto& p : found)
            if (p.get() == port) return p.get();
        return nullptr;
    }
    LinuxTask& Self() {
        std::lock_guard guard(tasksLock);
        auto& task = tasks[std::this_thread::get_id()];
        if (!task) task = std::make_unique<LinuxTask>();
        return *task;
    }
    // Takes tasksLock itself, and std::mutex is not recursive, so callers must not hold it.
    int WakeOf(LinuxTask& task) {
        std::lock_guard guard(tasksLock);
        if (!task.wake.Valid()) task.wake.Reset(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
        return task.wake.Get();
    }
    bool BitInUse(uint8_t bit) {
        return std::any_of(ports.begin(), ports.end(), [&](auto& p) { return p->mp_SigBit == bit; });
    }
    // One bit stands for any number of messages: a port with mp_SigBit 16 raises 0x10000 whether 1
    // or 50 are queued. A signalled task should therefore call GetMsg until it returns null.
    void RaisePortSignals() {
        for (auto& p : ports)
            if (!p->queue.empty())
                static_cast<LinuxTask*>(p->mp_SigTask)->received.fetch_or(uint32_t{1} << p->mp_SigBit);
    }
};

LinuxExec::PortState* LinuxExec::NewPortState() { return new PortState; }

void LinuxExec::PortStateDeleter::operator()(PortState* state) const noexcept {
    for (auto& port : state->ports) {
        const int dir = port->directoryFd.Get();
        // Same order as FreePort: the lock itself is let go last, when delete destroys the port,
        // so no other process can claim the name while its files are being removed.
        unlinkat(dir, port->file.c_str(), 0);
        port->listener.Reset();
        unlinkat(dir, (port->file + ".lock").c_str(), 0);
    }
    // The old handler comes back before the pipe closes, so OnBreak cannot write to a closed or
    // reused descriptor.
    if (state->catchesBreak) sigaction(SIGINT, &state->previousBreak, nullptr);
    if (state->breakWrite.Valid()) gBreakWriteFd = -1;
    delete state;
}

// Makes the calling thread's task the receiver of SIGBREAKF_CTRL_C. The handler only writes a byte
// to a pipe; Wait turns it into the signal. Once it has succeeded, further calls change nothing.
bool LinuxExec::CatchBreak() {
    PortState& s = *ports_;
    if (s.catchesBreak) return true;
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    s.breakRead.Reset(fds[0]);
    s.breakWrite.Reset(fds[1]);
    s.breakTask = &s.Self();
    // Set before the handler is installed, so the first interrupt already finds the pipe.
    gBreakWriteFd = fds[1];
    struct sigaction action {};
    action.sa_handler = OnBreak;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    s.catchesBreak = sigaction(SIGINT, &action, &s.previousBreak) == 0;
    return s.catchesBreak;
}

// Only null, meaning the calling thread, is supported; any name gives null. The first call from a
// thread creates its task.
Task* LinuxExec::FindTask(const char* name) {
    if (name != nullptr) return nullptr;
    try {
        return &ports_->Self();
    } catch (...) {
        return nullptr;
    }
}

void LinuxExec::Signal(Task* target, uint32_t signalSet) noexcept {
    if (target == nullptr) return;
    PortState& s = *ports_;
    LinuxTask* task = nullptr;
    {
        // The target is looked up rather than trusted, and the lock ends with this block because
        // WakeOf takes it again.
        std::lock_guard guard(s.tasksLock);
        for (auto& [thread, known] : s.tasks)
            if (known.get() == target) task = known.get();
    }
    if (task == nullptr) return;  // not a task of this exec
    // The bits must be set before the eventfd is written, otherwise the woken task could look,
    // find nothing and sleep again.
    task->received.fetch_or(signalSet);
    const std::uint64_t one = 1;
    (void)!write(s.WakeOf(*task), &one, sizeof one);
}

// Sleeps until at least one requested bit is raised, then clears and returns the requested bits
// that are set. Port traffic is handled inside this loop, so messages from other processes reach
// the queues only while a task waits. Returns 0 for an empty set or on an exception.
uint32_t LinuxExec::Wait(uint32_t signalSet) noexcept {
    if (signalSet == 0) return 0;
    PortState& s = *ports_;
    try {
        LinuxTask& self = s.Self();
        const int wake = s.WakeOf(self);
        std::vector<pollfd> fds;
        for (;;) {
            const uint32_t got = self.received.load() & signalSet;
            if (got != 0) {
                // Clears only what is returned. With 0x11000 received and 0x10000 requested,
                // 0x1000 stays for a later Wait.
                self.received.fetch_and(~got);
                return got;
            }
            fds.clear();
            fds.push_back({wake, POLLIN, 0});
            // Has to be the second entry, since the check after poll reads fds[1].
            if (s.breakRead.Valid()) fds.push_back({s.breakRead.Get(), POLLIN, 0});
            bool timed = false;
            const auto now = Clock::now();
            for (auto& port : s.ports) {
                if (CanAccept(*port, now)) {
                    fds.push_back({port->listener.Get(), POLLIN, 0});
                } else if (now < port->acceptPausedUntil) {
                    timed = true;
                }
                // Mirrors Pump, which reads no pending connection while the queue is full; polling
                // them then would make the loop spin.
                if (port->queue.size() < kQueueLimit) {
                    for (auto& p : port->pending) {
                        fds.push_back({p.fd.Get(), POLLIN, 0});
                        timed = true;
                    }
                }
            }
            // A sender's time limit or the end of an accept pause makes no descriptor readable, so
            // poll must also wake by the clock, every 100 ms, while either is running.
            const int timeout = timed ? 100 : -1;
            if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
                // Callers wait again at once when nothing came, so never spin here.
                poll(nullptr, 0, 10);
                continue;
            }
            // Drained before the bits are checked again at the top. A signal raised after this
            // leaves the eventfd readable, so the next poll returns at once.
            Drain(wake);
            if (s.breakRead.Valid() && (fds[1].revents & POLLIN) != 0) {
                Drain(s.breakRead.Get());
                // The task that called CatchBreak gets the signal, even if another thread is the
                // one waiting here.
                Signal(s.breakTask, SIGBREAKF_CTRL_C);
            }
            for (auto& port : s.ports) Pump(*port);
            s.RaisePortSignals();
        }
    } catch (...) {
        return 0;
    }
}

MsgPort* LinuxExec::AllocPort(const char* name) noexcept {
    int why = 0;  // errno for the caller, kept from the step that failed
    auto fail = [&why](int error) -> MsgPort* {
        why = error;
        return nullptr;
    };
    auto make = [&]() -> MsgPort* {
        if (name == nullptr) return fail(EINVAL);
        PortState& s = *ports_;
        auto port = std::make_unique<LocalPort>();
        port->name = name;
        port->directory = PortDirectory(true);
        if (port->directory.empty()) return fail(errno);
        port->file = PortFileName(port->directory, port->name);
        const std::string path = port->directory + "/" + port->file;
        sockaddr_un address{};
        if (!FillAddress(address, path)) return fail(ENAMETOOLONG);

        uint8_t bit = 16;
        while (bit < 32 && (bit == kEndOfSampleBit || s.BitInUse(bit))) ++bit;
        if (bit >= 32) return fail(EMFILE);
        port->mp_SigBit = bit;
        port->mp_SigTask = &s.Self();

        port->directoryFd.Reset(
            open(port->directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!port->directoryFd.Valid()) return fail(errno);
        const int dir = port->directoryFd.Get();
        struct stat opened {};
        if (fstat(dir, &opened) != 0) return fail(errno);
        if (opened.st_uid != geteuid() || (opened.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            return fail(EACCES);  // changed since it was checked
        const std::string lockName = port->file + ".lock";
        // The lock says a live player owns the name. Its file may be unlinked by
        // a player that is ending just as we take it, so take it again until the
        // file locked is the file under the name.
        for (int attempt = 0;; ++attempt) {
            if (attempt == 5) return fail(EAGAIN);
            UniqueFd lock(openat(dir, lockName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!lock.Valid()) return fail(errno);
            if (flock(lock.Get(), LOCK_EX | LOCK_NB) != 0)  // a running player holds the name
                return fail(errno == EWOULDBLOCK ? EADDRINUSE : errno);
            struct stat held {
            }, named{};
            if (fstat(lock.Get(), &held) == 0 &&
                fstatat(dir, lockName.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                port->lock = std::move(lock);
                break;
            }
        }
        // Whatever socket is left under the name belongs to a player that is gone.
        unlinkat(dir, port->file.c_str(), 0);
        port->listener.Reset(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!port->listener.Valid()) return fail(errno);
        if (bind(port->listener.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(port->listener.Get(), SOMAXCONN) != 0) {
            why = errno;
            unlinkat(dir, port->file.c_str(), 0);
            unlinkat(dir, lockName.c_str(), 0);
            return nullptr;
        }
        s.ports.push_back(std::move(port));
        return s.ports.back().get();
    };
    MsgPort* made = nullptr;
    try {
        made = make();
    } catch (...) {
        why = ENOMEM;
    }
    // Set once all the attempt held is closed, so that nothing on the way out changes it.
    if (made == nullptr) errno = why != 0 ? why : EIO;
    return made;
}

// Withdraws the name and destroys the port with its queued messages. Text obtained from GetMsg on
// this port is invalid afterwards. Unknown ports are ignored.
void LinuxExec::FreePort(MsgPort* msgPort) noexcept {
    PortState& s = *ports_;
    LocalPort* port = s.Local(msgPort);
    if (port == nullptr) return;
    const int dir = port->directoryFd.Get();
    // The name goes before the listener closes, so new senders find no port instead of a dead one.
    unlinkat(dir, port->file.c_str(), 0);
    port->listener.Reset();
    const std::string lockName = port->file + ".lock";
    unlinkat(dir, lockName.c_str(), 0);  // still held, so no newcomer can be holding this file
    std::erase_if(s.ports, [&](auto& p) { return p.get() == port; });
}

// Takes the oldest message without waiting, or returns null. Each port has a single message slot,
// so the result is valid only until the next GetMsg or FreePort on that port.
Message* LinuxExec::GetMsg(MsgPort* msgPort) noexcept {
    LocalPort* port = ports_->Local(msgPort);
    if (port == nullptr || port->queue.empty()) return nullptr;
    port->currentText = std::move(port->queue.front());
    port->queue.pop_front();
    port->current = TextMessage{};
    port->current.tm_Message.mn_Node.ln_Type = NT_MESSAGE;
    port->current.tm_Message.mn_Length = sizeof(TextMessage);
    // Taken after the move, because a short string keeps its characters inside the string object
    // itself.
    port->current.tm_Text = port->currentText.c_str();
    return &port->current.tm_Message;
}

// Only counts. It stops no thread or process; its effect is to keep ports from FindPort alive
// until the matching Permit.
void LinuxExec::Forbid() noexcept { ++ports_->forbidNesting; }

// After two Forbid calls the first Permit lowers the count to 1 and the second to 0, which frees
// every port FindPort returned from another process. A surplus Permit does nothing.
void LinuxExec::Permit() noexcept {
    if (ports_->forbidNesting > 0 && --ports_->forbidNesting == 0) ports_->found.clear();
}

// Own ports are matched first and need no socket. For others, a successful connect is the proof
// that the port is alive, and that connection is kept for PutMsg. Call it between Forbid and
// Permit.
MsgPort* LinuxExec::FindPort(const char* name) noexcept {
    if (name == nullptr) return nullptr;
    try {
        PortState& s = *ports_;
        for (auto& p : s.ports)
            if (p->name == name) return p.get();
        const std::string directory = PortDirectory(false);
        if (directory.empty()) return nullptr;
        sockaddr_un address{};
        if (!FillAddress(address, directory + "/" + PortFileName(directory, name))) return nullptr;
        auto port = std::make_unique<RemotePort>();
        port->name = name;
        port->socket.Reset(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        if (!port->socket.Valid()) return nullptr;
        timeval timeout{kSendTimeoutSeconds, 0};
        // On Linux this limit also applies to connect, which blocks while a listener's backlog is
        // full, so it is set before connecting.
        setsockopt(port->socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        if (connect(port->socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return nullptr;
        if (!PeerIsOwnUser(port->socket.Get())) return nullptr;
        s.found.push_back(std::move(port));
        return s.found.back().get();
    } catch (...) {
        return nullptr;
    }
}

// The message must be the start of a TextMessage. Its text is copied, so the caller may reuse it
// on return. True means queued or handed to the socket, not that it has been read.
bool LinuxExec::PutMsg(MsgPort* msgPort, const Message* message) noexcept {
    if (message == nullptr) return false;
    const char* sent = reinterpret_cast<const TextMessage*>(message)->tm_Text;
    if (sent == nullptr) return false;
    try {
        PortState& s = *ports_;
        // Reads at most one character past the limit, which is enough to recognise a text that is
        // too long without scanning all of it.
        const std::string_view text(sent, strnlen(sent, kMaxWireText + 1));
        if (LocalPort* local = s.Local(msgPort)) {
            if (text.size() > kMaxWireText) return false;
            local->queue.emplace_back(text);
            // Wakes the owner directly, since a local message touches no descriptor that Wait
            // polls.
            Signal(local->mp_SigTask, uint32_t{1} << local->mp_SigBit);
            return true;
        }
        RemotePort* remote = s.Remote(msgPort);
        if (remote == nullptr || !remote->socket.Valid()) return false;
        std::string packet;
        if (!EncodeWireMessage(remote->name, text, packet)) return false;
        // Without MSG_NOSIGNAL, a receiver that has just closed would raise SIGPIPE, which ends
        // the process by default.
        const ssize_t sent = send(remote->socket.Get(), packet.data(), packet.size(), MSG_NOSIGNAL);
        // A second PutMsg to the same port returns false; the sender has to call FindPort again.
        remote->socket.Reset();  // one message per connection
        return sent == static_cast<ssize_t>(packet.size());
    } catch (...) {
        return false;
    }
}

}  // namespace tessel
