/*
 * Plays the part of the system for a sound program and records what the program asks of it. The
 * fakes take one Ledger by reference, which must outlive them; fault fields and passes are set
 * before the run. Wait moves the texts of a pass into a queue that GetMsg empties one at a time,
 * and FakeLibraries hands out the FakeDataTypes as an interface. Capture and Args supply the
 * output stream and the argument array.
 */
#pragma once
// In-memory stand-ins for exec, the libraries and the sound data type. They
// log every call into one shared ledger, so a test can check order, and take
// their faults as fields.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/sound/datatypes.h"
#include "platform/sound/exec.h"
#include "platform/sound/libraries.h"

namespace warbler::test {

using Ledger = std::vector<std::string>;

class FakeExec final : public IExec {
 public:
  /// What one Wait hands back: messages that arrive first, then the signals.
  struct Pass {
    // Queued whatever signals holds, so a pass that is to announce its texts needs PortSignal() in
    // signals as well.
    std::vector<std::string> messages;
    ULONG signals = 0;
  };

  explicit FakeExec(Ledger &ledger) : ledger_(ledger) { port_.mp_SigBit = 16; }

  std::deque<Pass> passes;
  bool failAllocPort = false;
  bool portFound = true;
  bool putFails = false;
  std::vector<std::string> sent;  // texts given to PutMsg
  std::string allocatedName;
  std::string foundName;
  int forbidDepth = 0;
  bool putOutsideForbid = false;

  ULONG PortSignal() const { return ULONG{1} << port_.mp_SigBit; }

  Task *FindTask(const char *name) noexcept override {
    // A null name asks for the running task. The address of taskToken_ serves as a distinct
    // non-null handle and is never read through here.
    return name == nullptr ? reinterpret_cast<Task *>(&taskToken_) : nullptr;
  }
  ULONG Wait(ULONG signalSet) noexcept override {
    ledger_.push_back("Wait");
    if (passes.empty()) return signalSet & SIGBREAKF_CTRL_C;  // a script that runs out ends the player
    Pass pass = passes.front();
    passes.pop_front();
    for (auto &m : pass.messages) queue_.push_back(m);
    // Signals outside signalSet are dropped, not kept for a later Wait.
    return pass.signals & signalSet;
  }
  void Signal(Task *, ULONG) noexcept override {}
  MsgPort *AllocPort(const char *name) noexcept override {
    ledger_.push_back(std::string("AllocPort ") + name);
    allocatedName = name;
    return failAllocPort ? nullptr : &port_;
  }
  void FreePort(MsgPort *port) noexcept override {
    ledger_.push_back(port == &port_ ? "FreePort" : "FreePort ?");
  }
  Warblermsg *GetMsg(MsgPort *port) noexcept override {
    if (port != &port_ || queue_.empty()) return nullptr;
    // The text is copied to current_ before the pop destroys it. There is one message slot, so a
    // message and its text last only until the next successful GetMsg.
    current_ = queue_.front();
    queue_.pop_front();
    msg_ = Warblermsg{};
    msg_.soundMessage = current_.c_str();
    return &msg_;
  }
  void Forbid() noexcept override {
    ledger_.push_back("Forbid");
    ++forbidDepth;
  }
  void Permit() noexcept override {
    ledger_.push_back("Permit");
    --forbidDepth;
  }
  MsgPort *FindPort(const char *name) noexcept override {
    ledger_.push_back(std::string("FindPort ") + name);
    foundName = name;
    return portFound ? &port_ : nullptr;
  }
  bool PutMsg(MsgPort *port, const Warblermsg *msg) noexcept override {
    ledger_.push_back("PutMsg");
    if (forbidDepth <= 0) putOutsideForbid = true;
    if (port != &port_ || putFails) return false;
    sent.emplace_back(msg->soundMessage);
    return true;
  }

 private:
  Ledger &ledger_;
  MsgPort port_;
  int taskToken_ = 0;
  std::deque<std::string> queue_;
  std::string current_;
  Warblermsg msg_;
};

class FakeDataTypes final : public IDataTypes {
 public:
  explicit FakeDataTypes(Ledger &ledger) : ledger_(ledger) {}

  bool failNew = false;
  std::vector<TagItem> creationTags;
  std::vector<long> volumes;  // each SDTA_Volume set
  int plays = 0;
  int live = 0;

  Object *NewDTObjectA(const char *name, const TagItem *tags) noexcept override {
    ledger_.push_back(std::string("NewDTObject ") + name);
    creationTags.clear();
    // The caller's array must end with TAG_DONE. Copying comes before the fault is applied, so a
    // test can inspect the tags even when creation fails.
    for (const TagItem *t = tags; t->ti_Tag != TAG_DONE; ++t) creationTags.push_back(*t);
    if (failNew) return nullptr;
    ++live;
    return reinterpret_cast<Object *>(&objectToken_);
  }
  ULONG DoDTMethodA(Object *o, Window *win, Requester *req, const dtTrigger *msg) noexcept override {
    // A trigger that differs in some field is logged as "Play ?" yet still counts in plays.
    const bool good = o == reinterpret_cast<Object *>(&objectToken_) && win == nullptr && req == nullptr &&
                      msg->MethodID == DTM_TRIGGER && msg->dtt_GInfo == nullptr && msg->dtt_Function == STM_PLAY &&
                      msg->dtt_Data == nullptr;
    ledger_.push_back(good ? "Play" : "Play ?");
    ++plays;
    return 0;
  }
  ULONG SetDTAttrsA(Object *, Window *, Requester *, const TagItem *tags) noexcept override {
    // Narrowing to 32 bits brings back the sign: data whose low half is 0xFFFFFFF6 is recorded as
    // -10.
    for (const TagItem *t = tags; t->ti_Tag != TAG_DONE; ++t)
      if (t->ti_Tag == SDTA_Volume) volumes.push_back(static_cast<std::int32_t>(t->ti_Data));
    ledger_.push_back("SetVolume");
    return 1;
  }
  void DisposeDTObject(Object *) noexcept override {
    ledger_.push_back("DisposeDTObject");
    --live;
  }

 private:
  Ledger &ledger_;
  int objectToken_ = 0;
};

/// Counts the six acquisitions (three opens, then three interfaces) from 1;
/// failAt makes that one fail.
class FakeLibraries final : public ILibraries {
 public:
  FakeLibraries(Ledger &ledger, FakeDataTypes &dt) : ledger_(ledger), dt_(dt) {}

  // 0 fails nothing, as step_ is raised before the comparison and so starts at 1; 5 fails the
  // second GetInterface once three opens have been made.
  int failAt = 0;
  int openLibraries = 0;
  int heldInterfaces = 0;

  Library *OpenLibrary(const char *name, std::uint32_t version) noexcept override {
    ledger_.push_back(std::string("OpenLibrary ") + name + " " + std::to_string(version));
    if (++step_ == failAt) return nullptr;
    // A null lib_Name marks a free slot. CloseLibrary leaves the name in place, so a slot is used
    // once and a fourth open returns null. Only the pointer is stored, so the name must outlive
    // its use here.
    for (auto &b : bases_) {
      if (b.lib_Name == nullptr) {
        b.lib_Name = name;
        ++openLibraries;
        return &b;
      }
    }
    return nullptr;
  }
  void CloseLibrary(Library *library) noexcept override {
    ledger_.push_back(std::string("CloseLibrary ") + library->lib_Name);
    --openLibraries;
  }
  Interface *GetInterface(Library *library, const char *name, std::uint32_t version) noexcept override {
    ledger_.push_back(std::string("GetInterface ") + library->lib_Name + " " + name + " " + std::to_string(version));
    if (++step_ == failAt) return nullptr;
    ++heldInterfaces;
    if (std::strcmp(library->lib_Name, "datatypes.library") == 0) return &dt_;
    if (std::strcmp(library->lib_Name, "graphics.library") == 0) return &graphics_;
    return &intuition_;
  }
  void DropInterface(Interface *iface) noexcept override {
    ledger_.push_back(iface == &dt_ ? "DropInterface datatypes.library"
                      : iface == &graphics_ ? "DropInterface graphics.library"
                                            : "DropInterface intuition.library");
    --heldInterfaces;
  }

 private:
  Ledger &ledger_;
  FakeDataTypes &dt_;
  int step_ = 0;
  Library bases_[3];
  Interface graphics_;
  Interface intuition_;
};

/// Captures what a program prints.
class Capture {
 public:
  Capture() : file_(open_memstream(&buffer_, &size_)) {}
  ~Capture() {
    // fclose still writes to the buffer, so the free has to come second.
    std::fclose(file_);
    std::free(buffer_);
  }
  std::FILE *File() { return file_; }
  std::string Text() {
    // open_memstream brings buffer_ and size_ up to date only on a flush or close.
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  // Declared with size_ before file_ so that their initialisers run first; the other way round
  // they would wipe what open_memstream had stored.
  char *buffer_ = nullptr;
  std::size_t size_ = 0;
  std::FILE *file_;
};

/// argv from literals, writable as the programs upper-case in place.
class Args {
 public:
  Args(std::initializer_list<std::string> args) : strings_(args) {
    // The pointers aim into strings_, so they are taken once it is complete. A copied Args would
    // still point at the strings of its source.
    for (auto &s : strings_) pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
  }
  int Count() const { return static_cast<int>(strings_.size()); }
  char **Get() { return pointers_.data(); }
  const std::string &operator[](std::size_t i) const { return strings_[i]; }

 private:
  std::vector<std::string> strings_;
  std::vector<char *> pointers_;
};

}  // namespace warbler::test
