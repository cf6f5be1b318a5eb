// A deterministic set of icon files for measuring: the sizes and kinds of
// image icons are drawn in, each as a one-image and a two-image file with an
// attribute chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ImageClass {
    const char* name;
    uint32_t width;
    uint32_t height;
    int colourType;  // PNG colour type: 0 grey, 3 palette, 6 RGBA
    int bitDepth;    // 8 or 16
    bool interlaced;
    uint32_t colours;   // palette size (palette classes)
    bool transparency;  // palette classes: a tRNS chunk making entry 0 clear
};

/// Where one PNG datastream lies in an icon file.
struct Stream {
    size_t offset;
    size_t size;
};

struct CorpusIcon {
    const ImageClass* imageClass;
    bool twoImages;
    std::vector<uint8_t> file;    // the whole icon file
    std::vector<Stream> streams;  // one or two
    std::string Label() const;    // "rgba256", "rgba256 x2"
};

const std::vector<ImageClass>& ImageClasses();

/// Every class, first as a one-image icon, then as a two-image icon.
std::vector<CorpusIcon> MakeIconCorpus();

/// The icon of one class; `variant` shifts the drawing so that a batch of
/// files of one class is not a batch of identical files.
CorpusIcon MakeIcon(const ImageClass& imageClass, bool twoImages, uint32_t variant = 0);

/// True when the module's built-in read pass takes images of this class.
bool CustomReadable(const ImageClass& imageClass);

}  // namespace bench
