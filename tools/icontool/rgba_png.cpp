#include "rgba_png.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "platform/linux_dos.h"

namespace {

/// The one frame between setjmp and libpng: it holds nothing with a
/// destructor, so the library's long jump skips no cleanup.
bool EncodeRows(FILE* file, uint32_t width, uint32_t height, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

std::string Directory(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

int32_t WriteRgbaPng(const std::string& path, uint32_t width, uint32_t height,
                     const std::vector<uint8_t>& rgba) {
    if (width == 0 || height == 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        return ERROR_REQUIRED_ARG_MISSING;
    }
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        rows[y] = const_cast<png_bytep>(rgba.data() + static_cast<size_t>(y) * width * 4);
    }

    std::string temporary = Directory(path) + "/.icontool-export-XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return DosErrorFromErrno(errno);
    // mkostemp makes the file private; an exported picture gets the usual
    // permissions of a new file.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return DosErrorFromErrno(error);
    }
    errno = 0;
    bool encoded = EncodeRows(file, width, height, rows.data());
    int error = errno;
    bool flushed = std::fflush(file) == 0 && ::fsync(fd) == 0;
    if (!flushed) error = errno;
    bool closed = std::fclose(file) == 0;
    if (!closed && error == 0) error = errno;
    if (!encoded || !flushed || !closed) {
        ::unlink(temporary.c_str());
        return error != 0 ? DosErrorFromErrno(error) : ERROR_OBJECT_WRONG_TYPE;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        return DosErrorFromErrno(error);
    }
    return 0;
}
