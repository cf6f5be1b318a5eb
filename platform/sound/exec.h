#pragma once
// Message ports, signals and tasks as the sound programs use them.

#include <cstdint>

namespace warbler {

using ULONG = std::uint32_t;
using LONG = std::int32_t;
using UWORD = std::uint16_t;
using WORD = std::int16_t;
using UBYTE = std::uint8_t;
using BYTE = std::int8_t;

constexpr ULONG SIGBREAKF_CTRL_C = 0x1000;

struct Task;
struct MsgPort;

struct Node {
  Node *ln_Succ = nullptr;
  Node *ln_Pred = nullptr;
  UBYTE ln_Type = 0;
  BYTE ln_Pri = 0;
  char *ln_Name = nullptr;
};

constexpr UBYTE NT_MESSAGE = 5;

struct Message {
  Node mn_Node;
  MsgPort *mn_ReplyPort = nullptr;
  UWORD mn_Length = 0;
};

/// The one kind of message these ports carry: a header followed by a pointer
/// to a NUL-terminated text. PutMsg copies the text into the receiving port's
/// queue, so the sender's record and text may go away as soon as it returns.
/// GetMsg hands out a record owned by the port, readable until the next GetMsg
/// on that port or until the port is freed.
struct Warblermsg {
  Message header;
  const char *soundMessage = nullptr;
};

/// A public message port. Created and freed only through IExec.
struct MsgPort {
  UBYTE mp_SigBit = 0;
  Task *mp_SigTask = nullptr;
};

/// Abstract so the player and the remote control can be run against a fake.
/// Every call is noexcept: failures come back as null or false.
class IExec {
 public:
  virtual ~IExec() = default;

  /// Only the calling task can be asked for (name null).
  virtual Task *FindTask(const char *name) noexcept = 0;
  /// Blocks until one signal of the set is received; returns and clears the
  /// received signals of the set.
  virtual ULONG Wait(ULONG signalSet) noexcept = 0;
  /// Raises signals on a task; may be called from any thread.
  virtual void Signal(Task *task, ULONG signalSet) noexcept = 0;

  /// AllocSysObjectTags(ASOT_PORT, ASOPORT_Name, name): a new public port,
  /// or null when the name is taken or the port cannot be made.
  virtual MsgPort *AllocPort(const char *name) noexcept = 0;
  /// FreeSysObject(ASOT_PORT, port); messages still queued are dropped unread.
  virtual void FreePort(MsgPort *port) noexcept = 0;
  /// The oldest queued message, or null.
  virtual Warblermsg *GetMsg(MsgPort *port) noexcept = 0;

  virtual void Forbid() noexcept = 0;
  virtual void Permit() noexcept = 0;
  /// The public port of that name, or null. A port found between Forbid and
  /// Permit stays usable until Permit.
  virtual MsgPort *FindPort(const char *name) noexcept = 0;
  /// Queues a copy of the message and its text on the port and raises the
  /// port's signal. False when the port went away, which callers treat as a
  /// port that was never found.
  virtual bool PutMsg(MsgPort *port, const Warblermsg *msg) noexcept = 0;
};

}  // namespace warbler
