/* The libspng peer: each datastream from memory to 8-bit RGBA. */
#include <spng.h>
#include <stdlib.h>

#include "peer_decode.h"

/* The status stays -1 until the pixels are decoded, so a failure at any step falls through to the
   same release of buffer and context. */
static int decode_stream(const unsigned char* data, size_t size) {
    spng_ctx* ctx = spng_ctx_new(0);
    if (ctx == NULL) return -1;
    size_t out = 0;
    int status = -1;
    if (spng_set_png_buffer(ctx, data, size) == 0 &&
        spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &out) == 0) {
        unsigned char* pixels = malloc(out);
        if (pixels != NULL && spng_decode_image(ctx, pixels, out, SPNG_FMT_RGBA8, 0) == 0) status = 0;
        free(pixels);
    }
    spng_ctx_free(ctx);
    return status;
}

int peer_spng_file(const char* path) {
    unsigned char* bytes = NULL;
    size_t size = 0;
    if (peer_read_file(path, &bytes, &size) != 0) return -1;
    int status = -1;
    /* The chunk walk sets the bounds of each datastream before libspng sees it. A file without a
       complete first one fails; a missing second one leaves the first one's status. */
    size_t end = peer_stream_end(bytes, size, 0);
    if (end != 0) {
        status = decode_stream(bytes, end);
        size_t second = peer_stream_end(bytes, size, end);
        if (status == 0 && second != 0) status = decode_stream(bytes + end, second - end);
    }
    free(bytes);
    return status;
}

int peer_spng_stream(const unsigned char* data, size_t size) { return decode_stream(data, size); }
