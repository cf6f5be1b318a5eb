// Loading and saving icons through the module beside the libraries it works
// with, in one run, on the same files: the measuring corpus is written to a
// directory in memory (/dev/shm when there is one) and every row reads from
// there or from the bytes held in memory. Loads are held against the peers
// that read the same file themselves (open, fstat, read, close, decode), as
// a small C program would; the from-memory decodes stand beside them.
//
//   icon_bench [--rounds N] [--min-ms M] [--only LABEL] [--calls N] [--markdown|--tsv]
//
// --only keeps one corpus label and --calls fixes the calls per cell, for
// counting instructions under a profiler; --markdown prints one table of
// both for a README; --tsv prints every sample (label, row, round,
// microseconds), for a script that sets two builds' runs side by side.
//
// Every cell is the median over the rounds of the time per icon; a round
// runs each row once per icon, the rows interleaved so that a disturbance
// of the machine touches them alike.
#include <png.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "icon_corpus.h"
#include "iconhost/icon_host.h"
#include "library/module_base.h"
#include "peer_decode.h"
#include "platform/system.h"

namespace {

using Clock = std::chrono::steady_clock;

// The peers from memory: the file peers' decodes of bytes already read.

/// Every datastream of the icon file, each into images of its own as a load
/// does: the allocation of the pixels is part of the work.
bool DecodeEachStream(const bench::CorpusIcon& icon, int (*decode)(const unsigned char*, size_t)) {
    for (size_t k = 0; k < icon.streams.size() && k < 2; ++k) {
        const bench::Stream& s = icon.streams[k];
        if (decode(icon.file.data() + s.offset, s.size) != 0) return false;
    }
    return true;
}

/// One image as the module holds it, to be written by bare libpng.
struct ImageToWrite {
    uint32_t width, height;
    const uint8_t* pixels;           // palette indexes, or alpha, red, green, blue
    std::vector<png_color> palette;  // empty for direct colour
    std::vector<png_byte> alpha;     // tRNS values, empty when none
};

void WriteToFile(png_structp png, png_bytep data, png_size_t size) {
    if (std::fwrite(data, 1, size, static_cast<FILE*>(png_get_io_ptr(png))) != size) {
        png_error(png, "short write");
    }
}
void FlushFile(png_structp png) { std::fflush(static_cast<FILE*>(png_get_io_ptr(png))); }

/// libpng alone, with the settings the module writes with, one datastream
/// per image into the open file.
bool EncodeInto(const std::vector<ImageToWrite>& images, FILE* file) {
    for (const ImageToWrite& image : images) {
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        std::vector<png_bytep> rows(image.height);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            return false;
        }
        png_set_write_fn(png, file, WriteToFile, FlushFile);
        png_set_compression_buffer_size(png, 32768);
        bool paletted = !image.palette.empty();
        png_set_IHDR(png, info, image.width, image.height, 8,
                     paletted ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (paletted) {
            png_set_PLTE(png, info, image.palette.data(), static_cast<int>(image.palette.size()));
            if (!image.alpha.empty()) {
                png_set_tRNS(png, info, image.alpha.data(), static_cast<int>(image.alpha.size()), nullptr);
            }
        }
        png_write_info(png, info);
        if (!paletted) png_set_swap_alpha(png);
        size_t rowBytes = size_t{image.width} * (paletted ? 1 : 4);
        for (uint32_t y = 0; y < image.height; ++y) {
            rows[y] = const_cast<png_bytep>(image.pixels + y * rowBytes);
        }
        png_write_image(png, rows.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
    }
    return true;
}

/// The images written over the file in place, as most programs write one.
[[gnu::noinline]] bool BareLibpngEncode(const std::vector<ImageToWrite>& images, const char* path) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    bool ok = EncodeInto(images, file);
    return std::fclose(file) == 0 && ok;
}

/// The images written as durably as a save writes them, by the fewest
/// steps a careful program takes: a new file beside the old one (made
/// exclusively, given the old one's mode), a 32 KiB buffer, synced, renamed
/// over the old one, its directory synced. Without what a save adds (the
/// name examined and its links followed, the clean-up, the rights checked).
[[gnu::noinline]] bool BareLibpngSave(const std::vector<ImageToWrite>& images, const std::string& path) {
    static unsigned serial = 0;
    std::string temporary = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    FILE* file = ::fdopen(fd, "wb");
    static thread_local char buffer[32768];
    bool ok = file != nullptr && ::fchmod(fd, 0644) == 0 &&
              std::setvbuf(file, buffer, _IOFBF, sizeof buffer) == 0 && EncodeInto(images, file) &&
              std::fflush(file) == 0 && ::fsync(fd) == 0;
    ok = (file != nullptr ? std::fclose(file) : ::close(fd)) == 0 && ok;
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temporary.c_str());
        return false;
    }
    int dir = ::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);
    return ok;
}

/// The images of a loaded icon in the form bare libpng is given them.
std::vector<ImageToWrite> ImagesOf(IconLibrary& icons, DiskObject* icon) {
    std::vector<ImageToWrite> images;
    for (int which = 1; which <= 2; ++which) {
        uint8_t* pixels = nullptr;
        int32_t width = 0, height = 0, format = 0;
        uint32_t count = 0;
        const uint8_t* palette = nullptr;
        int32_t transparent = -1;
        Tag imageTag = which == 1 ? ICONCTRLA_GetImageData1 : ICONCTRLA_GetImageData2;
        Tag paletteTag = which == 1 ? ICONCTRLA_GetPalette1 : ICONCTRLA_GetPalette2;
        Tag countTag = which == 1 ? ICONCTRLA_GetPaletteSize1 : ICONCTRLA_GetPaletteSize2;
        Tag transparentTag = which == 1 ? ICONCTRLA_GetTransparentColor1 : ICONCTRLA_GetTransparentColor2;
        icons.IconControl(icon, imageTag, &pixels, ICONCTRLA_GetWidth, &width, ICONCTRLA_GetHeight, &height,
                          ICONCTRLA_GetImageDataFormat, &format, paletteTag, &palette, countTag, &count,
                          transparentTag, &transparent, TAG_DONE);
        if (pixels == nullptr) break;
        ImageToWrite image{static_cast<uint32_t>(width), static_cast<uint32_t>(height), pixels, {}, {}};
        if (format == IDFMT_PALETTEMAPPED && palette != nullptr) {
            for (uint32_t i = 0; i < count; ++i) {
                image.palette.push_back({palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]});
            }
            if (transparent >= 0 && static_cast<uint32_t>(transparent) < count) {
                image.alpha.assign(count, 255);
                image.alpha[transparent] = 0;
            }
        }
        images.push_back(std::move(image));
    }
    return images;
}

/// What any load of the icon file costs before decoding: open, size, read, close.
[[gnu::noinline]] bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        bytes->resize(static_cast<size_t>(st.st_size));
        ok = ::read(fd, bytes->data(), bytes->size()) == static_cast<ssize_t>(bytes->size());
    }
    ::close(fd);
    return ok;
}

// The module's rows, kept out of line so that a profiler can be pointed at each of them.

bool LoadOnce(IconHost* host, ModuleBase* base, const std::string& path, uint32_t mode) {
    base->readMode = mode;
    int32_t error = 0;
    DiskObject* object = host->LoadIcon(path.c_str(), &error);
    if (object == nullptr) return false;
    host->Icons().FreeIcon(object);
    return true;
}

[[gnu::noinline]] bool LoadStandard(IconHost* host, ModuleBase* base, const std::string& path) {
    return LoadOnce(host, base, path, READMODE_STANDARD);
}

[[gnu::noinline]] bool LoadCustom(IconHost* host, ModuleBase* base, const std::string& path) {
    return LoadOnce(host, base, path, READMODE_CUSTOM);
}

[[gnu::noinline]] bool FullSave(IconHost* host, const std::string& path, DiskObject* icon) {
    int32_t error = 0;
    return host->SaveIcon(path.c_str(), icon, false, &error);
}

/// Moves the icon one step each call, so that every rewrite changes the file.
[[gnu::noinline]] bool PositionRewrite(IconHost* host, const std::string& path, DiskObject* icon) {
    icon->do_CurrentX = (icon->do_CurrentX + 1) % 1000;
    int32_t error = 0;
    return host->SaveIcon(path.c_str(), icon, true, &error);
}

// Timing: rows measured in interleaved rounds.

struct Row {
    const char* name;
    std::function<bool()> run;  // false: the row failed on this icon
};

/// The time of one call, from enough calls to last at least `minMs`.
/// With fixedCalls, exactly that many calls.
double TimePerCall(const std::function<bool()>& run, double minMs, int fixedCalls, bool* failed) {
    int calls = fixedCalls > 0 ? fixedCalls : 1;
    for (;;) {
        auto start = Clock::now();
        for (int i = 0; i < calls; ++i) {
            if (!run()) {
                *failed = true;
                return 0;
            }
        }
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (fixedCalls > 0 || ms >= minMs || calls >= (1 << 20)) return ms * 1000.0 / calls;  // microseconds
        calls = ms <= 0 ? calls * 16 : std::max(calls * 2, static_cast<int>(calls * minMs / ms * 1.2));
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::filesystem::path ScratchDirectory() {
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                     : std::filesystem::temp_directory_path();
    return base / ("tessel-icon-bench-" + std::to_string(getpid()));
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string Cell(double value, bool time) {
    char text[32];
    if (value < 0) return "-";
    if (time) {
        std::snprintf(text, sizeof text, value >= 1000 ? "%.2f ms" : "%.1f us",
                      value >= 1000 ? value / 1000 : value);
    } else {
        std::snprintf(text, sizeof text, "%.2fx", value);
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 7;
    double minMs = 20;
    std::string only;  // one corpus label, for profiling
    int fixedCalls = 0;
    bool markdown = false;
    bool tsv = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--min-ms") == 0 && i + 1 < argc) {
            minMs = std::max(0.1, std::atof(argv[++i]));
        } else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) {
            only = argv[++i];
        } else if (std::strcmp(argv[i], "--calls") == 0 && i + 1 < argc) {
            fixedCalls = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--markdown") == 0) {
            markdown = true;
        } else if (std::strcmp(argv[i], "--tsv") == 0) {
            tsv = true;
        } else {
            std::fprintf(stderr,
                         "usage: icon_bench [--rounds N] [--min-ms M] [--only LABEL] [--calls N] "
                         "[--markdown|--tsv]\n");
            return 2;
        }
    }

    std::filesystem::path dir = ScratchDirectory();
    std::filesystem::create_directories(dir / "env");
    std::filesystem::create_directories(dir / "saved");
    setenv("TESSEL_ENV_DIR", (dir / "env").c_str(), 1);
    struct Cleanup {
        std::filesystem::path dir;
        ~Cleanup() { std::filesystem::remove_all(dir); }
    } cleanup{dir};

    StandardSystem system;
    IconHost host(&system.exec);
    if (!host.Load("tessel", TESSEL_BENCH_MODULE_DIR)) {
        std::fprintf(stderr, "icon_bench: %s\n", host.Error().c_str());
        return 1;
    }
    auto* base = reinterpret_cast<ModuleBase*>(host.Base());
    IconLibrary& icons = host.Icons();

    std::vector<bench::CorpusIcon> corpus = bench::MakeIconCorpus();
    struct Case {
        const bench::CorpusIcon* icon;
        std::string path, savePath, barePath;
        DiskObject* loaded;  // for the saves
        std::vector<ImageToWrite> images;
        std::vector<Row> rows;
    };
    std::vector<Case> cases;
    cases.reserve(corpus.size());
    for (const bench::CorpusIcon& icon : corpus) {
        if (!only.empty() && icon.Label() != only) continue;
        std::string stem = icon.Label();
        std::replace(stem.begin(), stem.end(), ' ', '-');
        Case c{&icon,
               (dir / stem).string(),
               (dir / "saved" / stem).string(),
               (dir / "saved" / (stem + "-bare.png")).string(),
               nullptr,
               {},
               {}};
        if (!WriteFile(c.path + ".info", icon.file)) {
            std::fprintf(stderr, "icon_bench: cannot write into %s\n", dir.c_str());
            return 1;
        }
        int32_t error = 0;
        c.loaded = host.LoadIcon(c.path.c_str(), &error);
        if (c.loaded == nullptr) {
            std::fprintf(stderr, "icon_bench: %s does not load (%d)\n", stem.c_str(), error);
            return 1;
        }
        c.images = ImagesOf(icons, c.loaded);
        cases.push_back(std::move(c));
    }

    const char* const kRows[] = {"LoadIcon STANDARD", "LoadIcon CUSTOM", "libpng decode",    "spng decode",
                                 "SaveIcon",          "libpng encode",   "position rewrite", "file read",
                                 "libpng file",       "spng file",       "libpng save"};
    constexpr int kRowCount = 11;
    for (Case& c : cases) {
        const bench::CorpusIcon* icon = c.icon;
        IconHost* hostp = &host;
        std::string path = c.path;
        c.rows.push_back({kRows[0], [hostp, base, path] { return LoadStandard(hostp, base, path); }});
        if (bench::CustomReadable(*icon->imageClass)) {
            c.rows.push_back({kRows[1], [hostp, base, path] { return LoadCustom(hostp, base, path); }});
        } else {
            c.rows.push_back({kRows[1], nullptr});
        }
        c.rows.push_back({kRows[2], [icon] { return DecodeEachStream(*icon, peer_libpng_stream); }});
        c.rows.push_back({kRows[3], [icon] { return DecodeEachStream(*icon, peer_spng_stream); }});
        c.rows.push_back({kRows[4], [hostp, &c] { return FullSave(hostp, c.savePath, c.loaded); }});
        c.rows.push_back({kRows[5], [&c] { return BareLibpngEncode(c.images, c.barePath.c_str()); }});
        c.rows.push_back({kRows[6], [hostp, &c] { return PositionRewrite(hostp, c.savePath, c.loaded); }});
        c.rows.push_back({kRows[7], [&c] {
                              std::vector<uint8_t> bytes;
                              return ReadWholeFile(c.path + ".info", &bytes);
                          }});
        std::string file = c.path + ".info";
        c.rows.push_back({kRows[8], [file] { return peer_libpng_file(file.c_str()) == 0; }});
        c.rows.push_back({kRows[9], [file] { return peer_spng_file(file.c_str()) == 0; }});
        c.rows.push_back({kRows[10], [&c] { return BareLibpngSave(c.images, c.barePath); }});
    }

    // samples[case][row] over the rounds
    std::vector<std::vector<std::vector<double>>> samples(cases.size(),
                                                          std::vector<std::vector<double>>(kRowCount));
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < cases.size(); ++i) {
            for (int r = 0; r < kRowCount; ++r) {
                const Row& row = cases[i].rows[r];
                if (!row.run) continue;
                bool failed = false;
                double us = TimePerCall(row.run, minMs, fixedCalls, &failed);
                if (failed) {
                    std::fprintf(stderr, "icon_bench: %s failed on %s\n", row.name,
                                 cases[i].icon->Label().c_str());
                    return 1;
                }
                samples[i][r].push_back(us);
            }
        }
    }

    auto medians = [&](size_t i) {
        std::vector<double> m(kRowCount, -1);
        for (int r = 0; r < kRowCount; ++r) {
            if (!samples[i][r].empty()) m[r] = Median(samples[i][r]);
        }
        return m;
    };
    if (tsv) {
        for (size_t i = 0; i < cases.size(); ++i) {
            for (int r = 0; r < kRowCount; ++r) {
                for (size_t k = 0; k < samples[i][r].size(); ++k) {
                    std::printf("%s\t%s\t%zu\t%.3f\n", cases[i].icon->Label().c_str(), kRows[r], k,
                                samples[i][r][k]);
                }
            }
        }
        for (Case& c : cases) icons.FreeIcon(c.loaded);
        return 0;
    }
    auto ratio = [](double value, double base) { return value < 0 ? -1 : value / base; };
    if (markdown) {
        std::printf(
            "| class | libpng file | STANDARD | CUSTOM | libspng file | libpng memory | libspng memory | "
            "file read | libpng encode | SaveIcon | libpng save | SaveIcon / save | rewrite speed-up |\n"
            "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        for (size_t i = 0; i < cases.size(); ++i) {
            std::vector<double> m = medians(i);
            double peer = m[8];
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %.0fx |\n",
                        cases[i].icon->Label().c_str(), Cell(peer, true).c_str(),
                        Cell(m[0] / peer, false).c_str(), Cell(ratio(m[1], peer), false).c_str(),
                        Cell(m[9] / peer, false).c_str(), Cell(m[2] / peer, false).c_str(),
                        Cell(m[3] / peer, false).c_str(), Cell(m[7] / peer, false).c_str(),
                        Cell(m[5], true).c_str(), Cell(m[4] / m[5], false).c_str(), Cell(m[10], true).c_str(),
                        Cell(m[4] / m[10], false).c_str(), m[4] / m[6]);
        }
        for (Case& c : cases) icons.FreeIcon(c.loaded);
        return 0;
    }
    std::printf(
        "Loading: time per icon of the libpng peer that reads the file itself (open,\n"
        "fstat, read, close, decode), the other rows as a ratio to it (libpng memory,\n"
        "spng memory: the same decodes from bytes in memory; file read: the reading\n"
        "alone, the floor of a load)\n");
    std::printf("%-22s %12s %10s %10s %10s %10s %10s %10s\n", "class", "libpng file", "STANDARD", "CUSTOM",
                "spng file", "libpng mem", "spng mem", "file read");
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<double> m = medians(i);
        double peer = m[8];
        std::printf("%-22s %12s %10s %10s %10s %10s %10s %10s\n", cases[i].icon->Label().c_str(),
                    Cell(peer, true).c_str(), Cell(m[0] / peer, false).c_str(),
                    Cell(ratio(m[1], peer), false).c_str(), Cell(m[9] / peer, false).c_str(),
                    Cell(m[2] / peer, false).c_str(), Cell(m[3] / peer, false).c_str(),
                    Cell(m[7] / peer, false).c_str());
    }
    std::printf(
        "\nSaving: time per icon of bare libpng writing the same file in place, SaveIcon\n"
        "as a ratio to it; libpng save: the same written as durably as a save (new file\n"
        "beside, synced, renamed, directory synced), SaveIcon as a ratio to that; how\n"
        "many times faster the position rewrite is than SaveIcon\n");
    std::printf("%-22s %12s %10s %12s %10s %12s %12s\n", "class", "libpng", "SaveIcon", "libpng save",
                "SaveIcon", "rewrite", "speed-up");
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<double> m = medians(i);
        double save = m[4], bare = m[5], rewrite = m[6], durable = m[10];
        std::printf("%-22s %12s %10s %12s %10s %12s %11.0fx\n", cases[i].icon->Label().c_str(),
                    Cell(bare, true).c_str(), Cell(save / bare, false).c_str(), Cell(durable, true).c_str(),
                    Cell(save / durable, false).c_str(), Cell(rewrite, true).c_str(), save / rewrite);
    }
    std::printf("\n(median of %d rounds, each cell at least %.0f ms of calls)\n", rounds, minMs);
    for (Case& c : cases) icons.FreeIcon(c.loaded);
    return 0;
}
