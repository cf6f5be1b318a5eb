// Runs one command over the items of a batch on several threads at once,
// all through the one loaded module, and prints each item's output in the
// order of the items, as soon as every item before it is printed.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "run/icon_batch.h"

/// What one item of a batch gives: text for standard output and for
/// standard error, and whether it failed.
struct ItemOutcome {
    std::string out;
    std::string err;
    bool failed = false;
};

struct BatchSettings {
    std::string command;  // "info", for the progress line
    unsigned jobs = 1;    // threads at most; 0 means one per CPU
    bool quiet = false;   // no progress line
    /// Printed between the standard output of two items that have some
    /// (the blank line between text summaries).
    std::string separator;
};

/// The number of CPUs this process may run on.
unsigned AvailableCpus();

/// Runs work once per item (on up to settings.jobs threads; work must be
/// safe to call from several at once) and answers the exit status: 0, or 2
/// when an item failed or standard output could not be written (then the
/// batch stops early and says so on standard error).
int RunBatch(const std::vector<BatchItem>& items, const BatchSettings& settings,
             const std::function<ItemOutcome(const BatchItem& item)>& work);
