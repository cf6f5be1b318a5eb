/* A small C program that reads each icon file named and decodes its images,
 * the whole-process peer of `icontool info`:
 *   peer_libpng FILE...   (or peer_spng)
 * Prints nothing; names each file that fails on standard error and ends
 * with status 2 when any did. PEER_DECODE_FILE names the decoder. */
#include <stdio.h>

#include "peer_decode.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 1;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (PEER_DECODE_FILE(argv[i]) != 0) {
            fprintf(stderr, "%s: cannot decode\n", argv[i]);
            status = 2;
        }
    }
    return status;
}
