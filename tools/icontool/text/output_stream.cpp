#include "text/output_stream.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "text/system_error_text.h"

int WriteAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t wrote = ::write(fd, bytes, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return errno;
        if (wrote == 0) return EIO;
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return 0;
}

void TakeWriteSignalsAsErrors() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

void ReportOutputFailure(int error) {
    if (error == EPIPE) {
        // Whoever read the output has all they wanted (`| head -1`): end as
        // the system's tools end there, quietly, killed by the signal.
        ::signal(SIGPIPE, SIG_DFL);
        ::raise(SIGPIPE);
    }
    std::string line = "icontool: cannot write to standard output: " + SystemErrorText(error) + "\n";
    WriteAll(2, line.data(), line.size());
}
