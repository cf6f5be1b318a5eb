/*
 * Encodes the whole PNG in memory before touching the output, so a failed encoding writes nothing,
 * then sends the bytes to descriptor 1 or hands them to WriteFileWhole. Each failure is reported
 * here and becomes kExitFailed, so a caller just passes the status on.
 */
#include "images/picture_output.h"

#include <cstdio>

#include "images/rgba_png.h"
#include "run/exit_status.h"
#include "run/failure_cause.h"
#include "platform/types.h"
#include "text/output_stream.h"

int WritePictureOutput(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
                       const std::string& output) {
    std::string png;
    if (!EncodeRgbaPng(width, height, rgba, &png)) {
        ReportFailure(output, ERROR_NO_FREE_STORE, "the PNG could not be made");
        return kExitFailed;
    }
    if (output == "-") {
        if (int written = WriteAll(1, png.data(), png.size()); written != 0) {
            ReportOutputFailure(written);
            return kExitFailed;
        }
        return kExitSuccess;
    }
    if (int written = WriteFileWhole(output, png); written != 0) {
        std::fputs(FailureLine(output, ExplainSaveFailure(output, written, 0)).c_str(), stderr);
        return kExitFailed;
    }
    return kExitSuccess;
}
