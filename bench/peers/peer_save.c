/* The whole-process peer of a save (`icontool set`): a small C program that
 * reads each icon file named, decodes its datastreams with libpng, encodes
 * them again with libpng into a new file beside it (the "icOn" chunk copied
 * as it stands), and replaces the old file as durably as a save does: the
 * new file synced, renamed over the old one, its directory synced.
 *   peer_save FILE...
 * Prints nothing; names each file that fails on standard error and ends
 * with status 2 when any did. */
#include <fcntl.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "peer_decode.h"

struct memory_reader {
    const unsigned char* data;
    size_t size;
    size_t at;
};

static void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
    struct memory_reader* reader = png_get_io_ptr(png);
    if (count > reader->size - reader->at) png_error(png, "read past the data");
    memcpy(out, reader->data + reader->at, count);
    reader->at += count;
}

static void write_to_fd(png_structp png, png_bytep data, png_size_t count) {
    int fd = *(int*)png_get_io_ptr(png);
    while (count > 0) {
        ssize_t put = write(fd, data, count);
        if (put <= 0) png_error(png, "write failed");
        data += put;
        count -= (size_t)put;
    }
}

static void flush_nothing(png_structp png) { (void)png; }

static uint32_t be32(const unsigned char* p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/* The data of the first "icOn" chunk of the datastream, or NULL. */
static const unsigned char* find_attributes(const unsigned char* data, size_t size, uint32_t* length) {
    size_t pos = 8;
    while (size - pos >= 12) {
        uint32_t n = be32(data + pos);
        if (n > size - pos - 12) return NULL;
        if (memcmp(data + pos + 4, "icOn", 4) == 0) {
            *length = n;
            return data + pos + 8;
        }
        if (memcmp(data + pos + 4, "IEND", 4) == 0) return NULL;
        pos += 12 + (size_t)n;
    }
    return NULL;
}

/* Decodes one datastream into 8-bit pixels (palette indexes kept) and
 * encodes it again to fd with the module's settings. 0 on success. */
static int recode_stream(const unsigned char* data, size_t size, size_t* used, int fd) {
    png_structp in = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_structp out = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop in_info = in != NULL ? png_create_info_struct(in) : NULL;
    png_infop out_info = out != NULL ? png_create_info_struct(out) : NULL;
    unsigned char* volatile pixels = NULL;
    png_bytep* volatile rows = NULL;
    if (in_info == NULL || out_info == NULL) goto failed;
    if (setjmp(png_jmpbuf(in))) goto failed;
    if (setjmp(png_jmpbuf(out))) goto failed;
    struct memory_reader reader = {data, size, 0};
    png_set_read_fn(in, &reader, read_from_memory);
    png_read_info(in, in_info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour_type = 0;
    png_get_IHDR(in, in_info, &width, &height, &depth, &colour_type, NULL, NULL, NULL);
    int paletted = colour_type == PNG_COLOR_TYPE_PALETTE;
    if (depth == 16) png_set_strip_16(in);
    if (paletted) {
        if (depth < 8) png_set_packing(in);
    } else {
        if (depth < 8) png_set_expand_gray_1_2_4_to_8(in);
        if (colour_type == PNG_COLOR_TYPE_GRAY || colour_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
            png_set_gray_to_rgb(in);
        }
        if (png_get_valid(in, in_info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(in);
        png_set_filler(in, 0xFF, PNG_FILLER_AFTER);
    }
    png_set_interlace_handling(in);
    png_read_update_info(in, in_info);
    size_t row_bytes = png_get_rowbytes(in, in_info);
    pixels = malloc(row_bytes * height);
    rows = malloc(sizeof(png_bytep) * height);
    if (pixels == NULL || rows == NULL) png_error(in, "out of memory");
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels + y * row_bytes;
    png_read_image(in, rows);
    png_read_end(in, NULL);

    png_set_write_fn(out, &fd, write_to_fd, flush_nothing);
    png_set_compression_buffer_size(out, 32768);
    png_set_IHDR(out, out_info, width, height, 8,
                 paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (paletted) {
        png_colorp palette = NULL;
        int count = 0;
        if (png_get_PLTE(in, in_info, &palette, &count)) png_set_PLTE(out, out_info, palette, count);
        png_bytep alpha = NULL;
        int alphas = 0;
        if (png_get_tRNS(in, in_info, &alpha, &alphas, NULL))
            png_set_tRNS(out, out_info, alpha, alphas, NULL);
    }
    png_write_info(out, out_info);
    uint32_t attribute_length = 0;
    const unsigned char* attributes = find_attributes(data, size, &attribute_length);
    if (attributes != NULL) png_write_chunk(out, (png_const_bytep) "icOn", attributes, attribute_length);
    png_write_image(out, rows);
    png_write_end(out, out_info);
    png_destroy_read_struct(&in, &in_info, NULL);
    png_destroy_write_struct(&out, &out_info);
    free(rows);
    free(pixels);
    *used = reader.at;
    return 0;
failed:
    free(pixels);
    free(rows);
    png_destroy_read_struct(&in, &in_info, NULL);
    png_destroy_write_struct(&out, &out_info);
    return -1;
}

/* The file decoded, encoded beside itself, synced, renamed over the old one
 * and its directory synced. 0 on success. */
static int save_file(const char* path) {
    unsigned char* bytes = NULL;
    size_t size = 0;
    if (peer_read_file(path, &bytes, &size) != 0) return -1;
    size_t length = strlen(path);
    char* temporary = malloc(length + 8);
    char* directory = malloc(length + 2);
    if (temporary == NULL || directory == NULL) {
        free(bytes);
        free(temporary);
        free(directory);
        return -1;
    }
    snprintf(temporary, length + 8, "%s.XXXXXX", path);
    int fd = mkstemp(temporary);
    int status = fd >= 0 ? 0 : -1;
    size_t at = 0;
    if (status == 0) status = recode_stream(bytes, size, &at, fd);
    size_t used = 0;
    if (status == 0 && peer_stream_end(bytes, size, at) != 0)
        status = recode_stream(bytes + at, size - at, &used, fd);
    if (status == 0 && fsync(fd) != 0) status = -1;
    if (fd >= 0 && close(fd) != 0) status = -1;
    if (status == 0 && rename(temporary, path) != 0) status = -1;
    if (status != 0 && fd >= 0) unlink(temporary);
    if (status == 0) {
        const char* slash = strrchr(path, '/');
        if (slash == NULL) {
            strcpy(directory, ".");
        } else {
            memcpy(directory, path, (size_t)(slash - path) + 1);
            directory[slash - path + 1] = '\0';
        }
        int dir = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0 || fsync(dir) != 0) status = -1;
        if (dir >= 0) close(dir);
    }
    free(directory);
    free(temporary);
    free(bytes);
    return status;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 1;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (save_file(argv[i]) != 0) {
            fprintf(stderr, "%s: cannot save\n", argv[i]);
            status = 2;
        }
    }
    return status;
}
