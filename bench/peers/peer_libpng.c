/* The libpng peer: a datastream from memory, transformed into what the
 * module hands over. */
#include <png.h>
#include <stdlib.h>
#include <string.h>

#include "peer_decode.h"

/* A cursor over the caller's bytes, which are not copied. at never passes size, and after a whole
   decode it is the length of the datastream. */
struct memory_reader {
    const unsigned char* data;
    size_t size;
    size_t at;
};

/* libpng needs exactly count bytes from this callback. When they are not there, png_error does not
   return but jumps to the setjmp in decode_stream. */
static void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
    struct memory_reader* reader = png_get_io_ptr(png);
    if (count > reader->size - reader->at) png_error(png, "read past the data");
    memcpy(out, reader->data + reader->at, count);
    reader->at += count;
}

/* One datastream; *used is where it ended. */
static int decode_stream(const unsigned char* data, size_t size, size_t* used) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    if (png == NULL) return -1;
    png_infop info = png_create_info_struct(png);
    /* volatile: their values must survive png_error's longjmp */
    unsigned char* volatile pixels = NULL;
    png_bytep* volatile rows = NULL;
    /* Every libpng error below lands here, at whatever stage; pixels and rows may still be NULL
       then, which free accepts. */
    if (info == NULL || setjmp(png_jmpbuf(png))) {
        free(pixels);
        free(rows);
        png_destroy_read_struct(&png, &info, NULL);
        return -1;
    }
    struct memory_reader reader = {data, size, 0};
    png_set_read_fn(png, &reader, read_from_memory);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour_type = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour_type, NULL, NULL, NULL);
    if (depth == 16) png_set_strip_16(png);
    /* RGB has no alpha to swap, so an opaque byte is put in front: R G B becomes FF R G B, the
       layout that RGBA gets from the swap below. */
    if (colour_type == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
    png_set_swap_alpha(png);
    png_set_interlace_handling(png);
    /* Must follow the transformations, so that the row size counts their output: 16 pixels of
       8-bit RGB take 64 bytes a row here, not 48. */
    png_read_update_info(png, info);
    size_t row_bytes = png_get_rowbytes(png, info);
    pixels = malloc(row_bytes * height);
    rows = malloc(sizeof(png_bytep) * height);
    if (pixels == NULL || rows == NULL) png_error(png, "out of memory");
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * row_bytes;
    png_read_image(png, rows);
    /* Reads on through IEND, which is what makes reader.at the start of whatever follows. */
    png_read_end(png, NULL);
    png_destroy_read_struct(&png, &info, NULL);
    free(rows);
    free(pixels);
    *used = reader.at;
    return 0;
}

int peer_libpng_file(const char* path) {
    unsigned char* bytes = NULL;
    size_t size = 0;
    if (peer_read_file(path, &bytes, &size) != 0) return -1;
    size_t at = 0;
    int status = decode_stream(bytes, size, &at);
    size_t used = 0;
    /* Bytes after the first datastream that do not form a complete second one are ignored, and the
       file still counts as decoded. */
    if (status == 0 && peer_stream_end(bytes, size, at) != 0)
        status = decode_stream(bytes + at, size - at, &used);
    free(bytes);
    return status;
}

int peer_libpng_stream(const unsigned char* data, size_t size) {
    size_t used = 0;
    return decode_stream(data, size, &used);
}
