/* Reading an icon file the plain way, and finding its datastreams. */
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "peer_decode.h"

/* Writes *bytes and *size only on success. An empty file, or one of 64 MiB or more, is refused
   like one that cannot be opened. */
int peer_read_file(const char* path, unsigned char** bytes, size_t* size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    int status = -1;
    if (fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size < (1 << 26)) {
        size_t want = (size_t)st.st_size, have = 0;
        unsigned char* buffer = malloc(want);
        /* read may return fewer bytes than asked for, so each pass goes on from have; a file that
           ends early leaves have short of want and the buffer is freed. */
        while (buffer != NULL && have < want) {
            ssize_t got = read(fd, buffer + have, want - have);
            if (got <= 0) break;
            have += (size_t)got;
        }
        if (buffer != NULL && have == want) {
            *bytes = buffer;
            *size = want;
            status = 0;
        } else {
            free(buffer);
        }
    }
    close(fd);
    return status;
}

static uint32_t be32(const unsigned char* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

size_t peer_stream_end(const unsigned char* bytes, size_t size, size_t at) {
    static const unsigned char signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    /* at > size is tested first, because size - at would wrap round otherwise. */
    if (at > size || size - at < 8 || memcmp(bytes + at, signature, 8) != 0) return 0;
    size_t pos = at + 8;
    while (size - pos >= 12) {
        uint32_t length = be32(bytes + pos);
        /* Comparing against what is left keeps next within size, so size - pos cannot wrap on the
           following pass. */
        if (length > size - pos - 12) return 0;
        size_t next = pos + 12 + length;
        if (memcmp(bytes + pos + 4, "IEND", 4) == 0) return next;
        pos = next;
    }
    return 0;
}
