// The tool's exit statuses and its one way of telling that an icon failed.
#pragma once

#include <cstdint>
#include <string>

struct BatchItem;

constexpr int kExitSuccess = 0;
constexpr int kExitUsage = 1;     // the command line was wrong; nothing was done
constexpr int kExitFailed = 2;    // some icon or file failed; check: an icon has an error
constexpr int kExitWarnings = 3;  // check: warnings, but no errors

/// "Tool.info: error 212 (object wrong type)", with ": detail" when given,
/// and a line feed.
std::string FailureText(const std::string& file, int32_t code, const std::string& detail = "");
/// The line of an argument that stands for no icon.
std::string ArgumentFailureText(const BatchItem& item);
/// FailureText on standard error.
void ReportFailure(const std::string& file, int32_t code, const std::string& detail = "");
/// "icontool COMMAND: message" on standard error, for mistakes of the caller
/// found only once an icon was read.
void ReportUsage(const std::string& command, const std::string& message);

namespace tessel {
class BatchDirectories;
}

/// Ends a batch that wrote through `batch`: syncs the directories it wrote
/// into. A failure is told on standard error (as one of `directory`) and
/// makes the exit status 2; otherwise `status` stays.
int FinishBatchSyncs(tessel::BatchDirectories* batch, const std::string& directory, int status);
