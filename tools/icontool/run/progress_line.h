// How far a long batch has come, on standard error, rewritten in place:
// "icontool info: 4312/10000 icons, 2150/s, 3 s left". Only on a terminal,
// only once the batch has run about a second, never with --quiet.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

class ProgressLine {
public:
    /// shown: whether the line may appear at all (standard error is a
    /// terminal and --quiet was not given).
    ProgressLine(std::string command, size_t total, bool shown);
    ~ProgressLine() { Clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    /// done of the total are finished; redraws at most a few times a second.
    void Update(size_t done);
    /// Takes the line off the screen, so that a message can be printed; the
    /// next Update draws it again.
    void Clear();

    /// Standard error is a terminal and --quiet was not given.
    static bool Wanted(bool quiet);

private:
    using Clock = std::chrono::steady_clock;

    std::string command_;
    size_t total_;
    bool shown_;
    bool onScreen_ = false;
    Clock::time_point start_;
    Clock::time_point lastDrawn_;
    std::chrono::milliseconds quietStart_;  // no line before the batch has run this long
};
