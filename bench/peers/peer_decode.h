/* The peers the module is measured against: what a small C program does to
 * read an icon file and decode every PNG datastream in it with libpng or
 * with libspng. Each call reads the whole file (open, fstat, read, close)
 * and allocates and frees the pixels of each image, as a load does. */
#ifndef TESSEL_BENCH_PEER_DECODE_H
#define TESSEL_BENCH_PEER_DECODE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The whole file in one malloc'd buffer (freed by the caller); 0 on success. */
int peer_read_file(const char* path, unsigned char** bytes, size_t* size);

/* Where the datastream that starts at `at` ends (past its IEND chunk), or 0
 * when it is cut short or is no datastream. */
size_t peer_stream_end(const unsigned char* bytes, size_t size, size_t at);

/* Reads the file and decodes each of its datastreams (at most two) as the
 * module hands images over: 8-bit samples, palette indexes kept, alpha
 * first, interlacing undone. 0 on success. */
int peer_libpng_file(const char* path);

/* The same with libspng, each datastream to 8-bit RGBA. 0 on success. */
int peer_spng_file(const char* path);

/* One datastream already in memory, decoded as the file peers decode it,
 * for the rows that leave the file read out. 0 on success. */
int peer_libpng_stream(const unsigned char* data, size_t size);
int peer_spng_stream(const unsigned char* data, size_t size);

#ifdef __cplusplus
}
#endif

#endif
