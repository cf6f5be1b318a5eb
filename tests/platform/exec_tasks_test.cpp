// Exec's tasks and signals: one task per thread and per exec.
#include <gtest/gtest.h>

#include <thread>

#include "platform/linux_exec.h"

namespace {

TEST(ExecTasks, EveryThreadIsAProcessOfItsOwnThatSignalsReach) {
    LinuxExec exec;
    Task* self = exec.FindTask(nullptr);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->tc_Node.ln_Type, NT_PROCESS);
    EXPECT_EQ(exec.FindTask(nullptr), self);
    EXPECT_EQ(exec.FindTask("someone"), nullptr);

    Task* other = nullptr;
    std::thread signaller([&] {
        other = exec.FindTask(nullptr);
        exec.Signal(self, 0x40000);
    });
    signaller.join();
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, self);
    EXPECT_EQ(other->tc_Node.ln_Type, NT_PROCESS);
    EXPECT_EQ(exec.Wait(0x40000), 0x40000u);
}

TEST(ExecTasks, TwoExecsShareNoTaskAndNoSignal) {
    // Two programs' worth of exec in one process, as the port tests have:
    // a signal bit of one must not show in the other.
    LinuxExec first;
    LinuxExec second;
    Task* mine = first.FindTask(nullptr);
    EXPECT_NE(second.FindTask(nullptr), mine);
    second.Signal(mine, 0x40000);  // not a task of second's: nothing happens
    first.Signal(mine, 0x20000);
    EXPECT_EQ(first.Wait(0x40000 | 0x20000), 0x20000u);
    second.Signal(second.FindTask(nullptr), 0x40000);
    EXPECT_EQ(second.Wait(0x40000), 0x40000u);
    first.Signal(mine, 0x20000);
    EXPECT_EQ(first.Wait(0x40000 | 0x20000), 0x20000u);
}

}  // namespace
