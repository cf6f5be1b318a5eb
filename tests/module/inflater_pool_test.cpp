// The module base's idle decompressors: reused across loads, never handed
// to two loads at once, bounded, and all freed at the end.
#include <gtest/gtest.h>

#include <libdeflate.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "load/inflater_pool.h"

namespace {

int IdleCount(const ModuleBase& base) {
    int count = 0;
    for (auto* slot : base.idleInflaters) count += slot != nullptr;
    return count;
}

TEST(InflaterPool, ReusesWhatWasGivenBackAndKeepsNoMoreThanItsSlots) {
    ModuleBase base{};
    libdeflate_decompressor* first = TakeInflater(&base);
    libdeflate_decompressor* second = TakeInflater(&base);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "one held is never handed out again";
    GiveBackInflater(&base, first);
    EXPECT_EQ(TakeInflater(&base), first);
    GiveBackInflater(&base, first);
    GiveBackInflater(&base, second);
    EXPECT_EQ(IdleCount(base), 2);

    // More given back than there are slots: the rest are freed (a leak
    // would show under the address sanitizer).
    std::vector<libdeflate_decompressor*> many;
    for (int i = 0; i < kIdleInflaterSlots + 5; ++i) many.push_back(TakeInflater(&base));
    EXPECT_EQ(IdleCount(base), 0);
    for (auto* inflater : many) GiveBackInflater(&base, inflater);
    EXPECT_EQ(IdleCount(base), kIdleInflaterSlots);
    FreeIdleInflaters(&base);
    EXPECT_EQ(IdleCount(base), 0);
}

TEST(InflaterPool, NoTwoThreadsHoldTheSameOne) {
    ModuleBase base{};
    std::mutex heldLock;
    std::set<libdeflate_decompressor*> held;
    int clashes = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                libdeflate_decompressor* inflater = TakeInflater(&base);
                {
                    std::lock_guard guard(heldLock);
                    if (!held.insert(inflater).second) ++clashes;
                }
                {
                    std::lock_guard guard(heldLock);
                    held.erase(inflater);
                }
                GiveBackInflater(&base, inflater);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(clashes, 0);
    EXPECT_LE(IdleCount(base), 8);
    FreeIdleInflaters(&base);
}

}  // namespace
