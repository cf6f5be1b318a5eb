// The icon "-" stands for: standard input, read once and served to the
// module from memory, never copied into a file.
#pragma once

#include <string>
#include <vector>

#include "run/failure_cause.h"
#include "run/icon_batch.h"
#include "files/tool_dos.h"

class StandardInputIcon {
public:
    /// The name the icon is loaded under while it is served.
    static constexpr const char* kName = "<icontool memory>/standard-input.info";

    /// Serves through each of these (one per loaded module) once read.
    explicit StandardInputIcon(std::vector<ToolDOS*> dos) : dos_(std::move(dos)) {}
    StandardInputIcon(const StandardInputIcon&) = delete;
    StandardInputIcon& operator=(const StandardInputIcon&) = delete;
    ~StandardInputIcon();

    /// For the items of "-": reads standard input (at most an icon file's
    /// largest size) and gives them kName to load; when it cannot be read,
    /// they become failed items that say why.
    void Prepare(std::vector<BatchItem>* items);

    /// Why the load of the icon served failed with code, as ExplainLoadFailure
    /// tells it of a file, with the module's words (moduleCause).
    Failure ExplainLoadFailure(int32_t code, bool custom, const std::string& moduleCause = {}) const;

private:
    std::vector<ToolDOS*> dos_;
    bool served_ = false;
};
