#pragma once
// Ports, signals and Wait on Linux.
//
// A public port is a SOCK_SEQPACKET socket in the per-user port directory,
// with a lock file held for the port's lifetime. Wait is one poll over the
// task's wake-up eventfd, the CTRL-C pipe and every port's sockets.

#include <memory>

#include "platform/sound/exec.h"

namespace warbler {

class LinuxExec final : public IExec {
 public:
  /// With catchBreak, SIGINT becomes SIGBREAKF_CTRL_C on the calling task;
  /// only one such instance may exist at a time.
  explicit LinuxExec(bool catchBreak);
  ~LinuxExec() override;
  LinuxExec(const LinuxExec &) = delete;
  LinuxExec &operator=(const LinuxExec &) = delete;

  Task *FindTask(const char *name) noexcept override;
  ULONG Wait(ULONG signalSet) noexcept override;
  void Signal(Task *task, ULONG signalSet) noexcept override;
  MsgPort *AllocPort(const char *name) noexcept override;
  void FreePort(MsgPort *port) noexcept override;
  Warblermsg *GetMsg(MsgPort *port) noexcept override;
  void Forbid() noexcept override;
  void Permit() noexcept override;
  MsgPort *FindPort(const char *name) noexcept override;
  bool PutMsg(MsgPort *port, const Warblermsg *msg) noexcept override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace warbler
