#include "rgba_png.h"

#include "file_replace.h"
#include "png_memory.h"
#include "platform/types.h"

int32_t WriteRgbaPng(const std::string& path, uint32_t width, uint32_t height,
                     const std::vector<uint8_t>& rgba) {
    if (width == 0 || height == 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        return ERROR_REQUIRED_ARG_MISSING;
    }
    // Encoded in memory first (at most 256 x 256 pixels): the file is
    // touched only once the whole image is there.
    std::vector<uint8_t> encoded = EncodeRgbaPng(Picture{width, height, rgba});
    if (encoded.empty()) return ERROR_NO_FREE_STORE;
    return ReplaceFileContents(path, encoded);
}
