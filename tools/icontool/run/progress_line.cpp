/*
 * Keeps one progress line on standard error, redrawn in place. Update draws it once the quiet
 * start has passed and Clear wipes it; both go by onScreen_, so Clear writes nothing unless a line
 * is showing.
 */
#include "run/progress_line.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "text/output_stream.h"

namespace {

/// A batch shorter than this never shows the line.
constexpr std::chrono::milliseconds kQuietStart{1000};
constexpr std::chrono::milliseconds kRedraw{200};

}  // namespace

ProgressLine::ProgressLine(std::string command, size_t total, bool shown)
    : command_(std::move(command)),
      total_(total),
      shown_(shown),
      start_(Clock::now()),
      quietStart_(kQuietStart) {
    // Scripts and tests that want to see the line at once set how soon it
    // may show, in milliseconds.
    if (const char* after = std::getenv("ICONTOOL_PROGRESS_AFTER_MS"); after != nullptr && *after != '\0') {
        // Text without leading digits parses as 0, which lets the line show at once.
        quietStart_ = std::chrono::milliseconds(std::strtol(after, nullptr, 10));
    }
}

bool ProgressLine::Wanted(bool quiet) { return !quiet && ::isatty(2) == 1; }

void ProgressLine::Update(size_t done) {
    if (!shown_) return;
    Clock::time_point now = Clock::now();
    // The redraw limit counts only while a line is showing, so the first Update after Clear may
    // draw immediately.
    if (now - start_ < quietStart_ || (onScreen_ && now - lastDrawn_ < kRedraw)) return;
    lastDrawn_ = now;
    double seconds = std::chrono::duration<double>(now - start_).count();
    double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    char text[160];
    // Guards the division by rate and the unsigned subtraction. With 50 of 200 done after 2 s,
    // rate is 25 and left is 150 / 25 = 6 s.
    if (rate > 0 && done < total_) {
        double left = static_cast<double>(total_ - done) / rate;
        std::snprintf(text, sizeof text, "\r%s: %zu/%zu icons, %.0f/s, %.0f s left\x1b[K", command_.c_str(),
                      done, total_, rate, left + 0.5);
    } else {
        std::snprintf(text, sizeof text, "\r%s: %zu/%zu icons, %.0f/s\x1b[K", command_.c_str(), done, total_,
                      rate);
    }
    WriteAll(2, text, std::char_traits<char>::length(text));
    onScreen_ = true;
}

void ProgressLine::Clear() {
    if (!onScreen_) return;
    static const char kErase[] = "\r\x1b[K";
    WriteAll(2, kErase, sizeof kErase - 1);
    onScreen_ = false;
}
