#include "images/image_scale.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

/// The source pixels one new pixel covers along one side, and how much of
/// it each one fills (the weights add up to 1).
struct Taps {
    uint32_t first = 0;
    std::vector<double> weights;
};

/// Along a side of `from` pixels made `to` long, new pixel o covers
/// [o * from, (o + 1) * from) and old pixel i covers [i * to, (i + 1) * to),
/// both counted in 1/to of an old pixel: whole numbers, so the overlaps are
/// exact.
std::vector<Taps> AreaTaps(uint32_t from, uint32_t to) {
    std::vector<Taps> taps(to);
    for (uint32_t o = 0; o < to; ++o) {
        uint64_t start = uint64_t{o} * from;
        uint64_t end = start + from;
        auto first = static_cast<uint32_t>(start / to);
        auto last = static_cast<uint32_t>((end - 1) / to);
        taps[o].first = first;
        for (uint32_t i = first; i <= last; ++i) {
            uint64_t overlap = std::min(end, uint64_t{i + 1} * to) - std::max(start, uint64_t{i} * to);
            taps[o].weights.push_back(static_cast<double>(overlap) / from);
        }
    }
    return taps;
}

Picture Repeated(const Picture& picture, PictureSize size) {
    uint32_t across = size.width / picture.width;
    uint32_t down = size.height / picture.height;
    Picture scaled{size.width, size.height, std::vector<uint8_t>(size_t{size.width} * size.height * 4)};
    for (uint32_t y = 0; y < size.height; ++y) {
        const uint8_t* row = picture.rgba.data() + size_t{y / down} * picture.width * 4;
        uint8_t* out = scaled.rgba.data() + size_t{y} * size.width * 4;
        for (uint32_t x = 0; x < size.width; ++x)
            std::copy_n(row + size_t{x / across} * 4, 4, out + size_t{x} * 4);
    }
    return scaled;
}

/// Averages in premultiplied alpha: a transparent pixel's colour bytes
/// carry nothing, and a half-covered edge keeps its colour at half alpha.
Picture AreaAveraged(const Picture& picture, PictureSize size) {
    const uint32_t width = picture.width;
    const uint32_t height = picture.height;
    std::vector<double> source(size_t{width} * height * 4);
    for (size_t i = 0; i < source.size(); i += 4) {
        double alpha = picture.rgba[i + 3];
        for (size_t c = 0; c < 3; ++c) source[i + c] = picture.rgba[i + c] * alpha;
        source[i + 3] = alpha;
    }
    std::vector<Taps> across = AreaTaps(width, size.width);
    std::vector<double> rows(size_t{size.width} * height * 4, 0.0);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < size.width; ++x) {
            double* out = &rows[(size_t{y} * size.width + x) * 4];
            const Taps& tap = across[x];
            for (size_t k = 0; k < tap.weights.size(); ++k) {
                const double* in = &source[(size_t{y} * width + tap.first + k) * 4];
                for (size_t c = 0; c < 4; ++c) out[c] += in[c] * tap.weights[k];
            }
        }
    }
    std::vector<Taps> down = AreaTaps(height, size.height);
    Picture scaled{size.width, size.height, std::vector<uint8_t>(size_t{size.width} * size.height * 4)};
    for (uint32_t y = 0; y < size.height; ++y) {
        const Taps& tap = down[y];
        for (uint32_t x = 0; x < size.width; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (size_t k = 0; k < tap.weights.size(); ++k) {
                const double* in = &rows[(size_t{tap.first + k} * size.width + x) * 4];
                for (size_t c = 0; c < 4; ++c) sum[c] += in[c] * tap.weights[k];
            }
            uint8_t* out = &scaled.rgba[(size_t{y} * size.width + x) * 4];
            double alpha = std::clamp(std::round(sum[3]), 0.0, 255.0);
            out[3] = static_cast<uint8_t>(alpha);
            for (size_t c = 0; c < 3; ++c) {
                double colour = alpha == 0 ? 0.0 : std::round(sum[c] / sum[3]);
                out[c] = static_cast<uint8_t>(std::clamp(colour, 0.0, 255.0));
            }
        }
    }
    return scaled;
}

}  // namespace

PictureSize FittedSize(uint32_t width, uint32_t height, uint32_t box) {
    uint32_t longer = std::max(width, height);
    if (longer <= box) {
        uint32_t factor = box / longer;
        return {width * factor, height * factor};
    }
    auto shorter = [&](uint32_t side) {
        uint64_t scaled = (uint64_t{side} * box * 2 + longer) / (uint64_t{longer} * 2);  // rounded
        return static_cast<uint32_t>(std::max<uint64_t>(scaled, 1));
    };
    return width >= height ? PictureSize{box, shorter(height)} : PictureSize{shorter(width), box};
}

Picture ScalePicture(const Picture& picture, PictureSize size) {
    if (size.width % picture.width == 0 && size.height % picture.height == 0) return Repeated(picture, size);
    return AreaAveraged(picture, size);
}
