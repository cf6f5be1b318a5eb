#include "run/batch_runner.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "run/exit_status.h"
#include "text/icon_names.h"
#include "text/output_stream.h"
#include "run/progress_line.h"

namespace {

/// Items a worker may finish ahead of the one printed next; bounds the
/// memory that waiting output takes when one item is slow.
constexpr size_t kAheadPerJob = 64;
/// Standard output is written in pieces of about this size.
constexpr size_t kOutputBuffer = 64 << 10;
/// Working on the printing thread, output waits at most about this long
/// for a full piece, so that a slow batch still shows its progress.
constexpr std::chrono::milliseconds kLongestHold{50};

/// The shared state of one batch: the next item to take, finished outcomes
/// waiting for their turn, and whether printing has given up. It takes no
/// lock: items are handed out by an atomic counter, each outcome has a slot
/// with a ready mark, and a thread sleeps (atomic wait) only when the
/// printer waits for the next item or a worker is too far ahead. No item is
/// taken further ahead of the printing than there are slots, so the slots
/// go round: item i uses slot i modulo their number, which the item that
/// many places before it left when it was printed.
class BatchQueue {
public:
    BatchQueue(size_t count, size_t ahead)
        : count_(count), ahead_(std::max<size_t>(std::min(count, ahead), 1)), slots_(ahead_) {}

    /// The next item to work on, or none when all are taken or the batch stops.
    std::optional<size_t> Take() {
        size_t index = next_.fetch_add(1, std::memory_order_relaxed);
        if (index >= count_) return std::nullopt;
        while (!stopped_.load(std::memory_order_acquire)) {
            size_t printed = printed_.load(std::memory_order_acquire);
            if (index < printed + ahead_) return index;
            printed_.wait(printed, std::memory_order_acquire);
        }
        return std::nullopt;
    }
    void Finish(size_t index, ItemOutcome outcome) {
        Slot& slot = SlotOf(index);
        slot.outcome = std::move(outcome);
        slot.ready.store(true, std::memory_order_release);
        slot.ready.notify_one();
    }
    bool Ready(size_t index) const { return SlotOf(index).ready.load(std::memory_order_acquire); }
    /// The outcome of item index, once it is finished.
    ItemOutcome Wait(size_t index) {
        Slot& slot = SlotOf(index);
        slot.ready.wait(false, std::memory_order_acquire);
        ItemOutcome outcome = std::move(slot.outcome);
        slot.outcome = {};
        slot.ready.store(false, std::memory_order_relaxed);  // published by printed_ below
        printed_.store(index + 1, std::memory_order_release);
        printed_.notify_all();
        return outcome;
    }
    void Stop() {
        stopped_.store(true, std::memory_order_release);
        printed_.fetch_add(1, std::memory_order_release);  // a change, so that waiters look again
        printed_.notify_all();
    }

private:
    struct Slot {
        ItemOutcome outcome;
        std::atomic<bool> ready{false};
    };

    Slot& SlotOf(size_t index) { return slots_[index % slots_.size()]; }
    const Slot& SlotOf(size_t index) const { return slots_[index % slots_.size()]; }

    size_t count_;
    size_t ahead_;
    std::vector<Slot> slots_;
    std::atomic<size_t> next_{0};
    std::atomic<size_t> printed_{0};  // items printed so far
    std::atomic<bool> stopped_{false};
};

}  // namespace

unsigned AvailableCpus() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    unsigned count = std::thread::hardware_concurrency();
    return count == 0 ? 1 : count;
}

int RunBatch(const std::vector<BatchItem>& items, const BatchSettings& settings,
             const std::function<ItemOutcome(const BatchItem& item)>& work) {
    // One item takes one job, however many CPUs there are to ask about.
    unsigned jobs = items.size() <= 1 ? 1 : settings.jobs == 0 ? AvailableCpus() : settings.jobs;
    jobs = static_cast<unsigned>(std::min<size_t>(jobs, std::max<size_t>(items.size(), 1)));
    BatchQueue queue(items.size(), kAheadPerJob * jobs);
    // An item whose work runs out of memory fails alone; nothing is thrown
    // out of a thread.
    auto guarded = [&](const BatchItem& item) {
        try {
            return work(item);
        } catch (const std::exception&) {
            return ItemOutcome{"", "icontool: " + ShownFileName(item.name) + ": out of memory\n", true};
        }
    };
    auto worker = [&] {
        while (std::optional<size_t> index = queue.Take()) queue.Finish(*index, guarded(items[*index]));
    };
    // The workers do the items; this thread only prints, in order. With
    // one job, or one item only, or when not even one thread can be
    // started, this one does the work too: a single worker would add only
    // its start and a hand-over (a wake-up and a write) per item.
    std::vector<std::thread> threads;
    threads.reserve(jobs);
    for (unsigned i = 0; i < jobs && jobs > 1 && items.size() > 1; ++i) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error&) {
            break;
        }
    }

    bool progressShown = ProgressLine::Wanted(settings.quiet);
    ProgressLine progress("icontool " + settings.command, items.size(), progressShown);
    bool failed = false;
    bool anyOut = false;
    int outputError = 0;
    // Standard output goes out in large writes; it is flushed before a
    // message on standard error, so that the two stay in order on a
    // terminal, and whenever the next item keeps the printing waiting.
    // Working alone, this thread flushes when output has waited a while.
    std::string pending;
    auto lastFlush = std::chrono::steady_clock::now();
    // When standard output shares the terminal, the progress line comes off
    // the screen before output is written and is drawn again after it, so
    // that no line on the screen holds both.
    bool outputOnTerminal = progressShown && ::isatty(1) == 1;
    auto flush = [&] {
        if (outputError == 0 && !pending.empty()) {
            if (outputOnTerminal) progress.Clear();
            outputError = WriteAll(1, pending.data(), pending.size());
        }
        pending.clear();
        if (threads.empty()) lastFlush = std::chrono::steady_clock::now();
    };
    for (size_t index = 0; index < items.size() && outputError == 0; ++index) {
        if (threads.empty()) {
            if (!pending.empty() && std::chrono::steady_clock::now() - lastFlush >= kLongestHold) flush();
            std::optional<size_t> taken = queue.Take();
            if (taken) queue.Finish(*taken, guarded(items[*taken]));
        }
        if (!queue.Ready(index)) flush();  // what is printed goes out while the next item is worked on
        ItemOutcome outcome = queue.Wait(index);
        failed = failed || outcome.failed;
        if (!outcome.err.empty()) {
            flush();
            progress.Clear();
            WriteAll(2, outcome.err.data(), outcome.err.size());
        }
        if (!outcome.out.empty()) {
            if (anyOut) pending += settings.separator;
            pending += outcome.out;
            anyOut = true;
            if (pending.size() >= kOutputBuffer) flush();
        }
        progress.Update(index + 1);
    }
    flush();
    queue.Stop();
    for (std::thread& thread : threads) thread.join();
    progress.Clear();
    if (outputError != 0) {
        ReportOutputFailure(outputError);
        return kExitFailed;
    }
    return failed ? kExitFailed : kExitSuccess;
}
