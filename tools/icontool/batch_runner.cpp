#include "batch_runner.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "exit_status.h"
#include "output_stream.h"
#include "progress_line.h"

namespace {

/// Items a worker may finish ahead of the one printed next; bounds the
/// memory that waiting output takes when one item is slow.
constexpr size_t kAheadPerJob = 64;
/// Standard output is written in pieces of about this size.
constexpr size_t kOutputBuffer = 64 << 10;

/// The shared state of one batch: the next item to take, finished outcomes
/// waiting for their turn, and whether printing has given up. Items are
/// handed out without a lock; the lock is taken once per finished item, and
/// the printer is woken only for the item it waits for.
class BatchQueue {
public:
    BatchQueue(size_t count, size_t ahead) : outcomes_(count), ahead_(ahead) {}

    /// The next item to work on, or none when all are taken or the batch stops.
    std::optional<size_t> Take() {
        size_t index = next_.fetch_add(1, std::memory_order_relaxed);
        if (index >= outcomes_.size()) return std::nullopt;
        if (index >= printed_.load(std::memory_order_acquire) + ahead_) {
            std::unique_lock guard(lock_);
            ++roomWaiters_;
            room_.wait(guard, [&] { return stopped_ || index < printed_.load() + ahead_; });
            --roomWaiters_;
        }
        std::lock_guard guard(lock_);
        if (stopped_) return std::nullopt;
        return index;
    }
    void Finish(size_t index, ItemOutcome outcome) {
        std::lock_guard guard(lock_);
        outcomes_[index] = std::move(outcome);
        if (index == printed_.load(std::memory_order_relaxed)) ready_.notify_one();
    }
    /// The outcome of item index once finished; none after a wait of
    /// timeout without it, so that the caller can redraw its progress.
    std::optional<ItemOutcome> WaitFor(size_t index, std::chrono::milliseconds timeout) {
        std::unique_lock guard(lock_);
        if (!ready_.wait_for(guard, timeout, [&] { return outcomes_[index].has_value(); })) return std::nullopt;
        ItemOutcome outcome = std::move(*outcomes_[index]);
        outcomes_[index].reset();
        printed_.store(index + 1, std::memory_order_release);
        if (roomWaiters_ != 0) room_.notify_all();
        return outcome;
    }
    void Stop() {
        std::lock_guard guard(lock_);
        stopped_ = true;
        room_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::vector<std::optional<ItemOutcome>> outcomes_;
    size_t ahead_;
    std::atomic<size_t> next_{0};
    std::atomic<size_t> printed_{0};  // items printed so far; the next one printed is this index
    size_t roomWaiters_ = 0;
    bool stopped_ = false;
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
    unsigned jobs = settings.jobs == 0 ? AvailableCpus() : settings.jobs;
    jobs = static_cast<unsigned>(std::min<size_t>(jobs, std::max<size_t>(items.size(), 1)));
    BatchQueue queue(items.size(), kAheadPerJob * jobs);
    auto worker = [&] {
        while (std::optional<size_t> index = queue.Take()) queue.Finish(*index, work(items[*index]));
    };
    // The workers do the items; this thread only prints, in order.
    std::vector<std::thread> threads;
    threads.reserve(jobs);
    for (unsigned i = 0; i < jobs; ++i) threads.emplace_back(worker);

    ProgressLine progress("icontool " + settings.command, items.size(), ProgressLine::Wanted(settings.quiet));
    bool failed = false;
    bool anyOut = false;
    int outputError = 0;
    // Standard output goes out in large writes; it is flushed before a
    // message on standard error, so that the two stay in order on a
    // terminal, and whenever the next item keeps the printing waiting.
    std::string pending;
    auto flush = [&] {
        if (outputError == 0 && !pending.empty()) outputError = WriteAll(1, pending.data(), pending.size());
        pending.clear();
    };
    for (size_t index = 0; index < items.size() && outputError == 0;) {
        std::optional<ItemOutcome> outcome = queue.WaitFor(index, std::chrono::milliseconds(100));
        if (!outcome) {
            flush();
            progress.Update(index);
            continue;
        }
        failed = failed || outcome->failed;
        if (!outcome->err.empty()) {
            flush();
            progress.Clear();
            WriteAll(2, outcome->err.data(), outcome->err.size());
        }
        if (!outcome->out.empty()) {
            if (anyOut) pending += settings.separator;
            pending += outcome->out;
            anyOut = true;
            if (pending.size() >= kOutputBuffer) flush();
        }
        ++index;
        progress.Update(index);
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
