// Writes a batch of measuring icons into a directory: COUNT files cycling
// through every class, one-image and two-image, each drawn a little apart.
// With --custom-readable, only the classes the built-in read pass takes.
//   make_bench_icons [--custom-readable] DIR COUNT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "icon_corpus.h"

int main(int argc, char** argv) {
    bool readableOnly = argc == 4 && std::strcmp(argv[1], "--custom-readable") == 0;
    if (argc != 3 && !readableOnly) {
        std::fprintf(stderr, "usage: make_bench_icons [--custom-readable] DIR COUNT\n");
        return 2;
    }
    char** args = argv + (readableOnly ? 2 : 1);
    std::filesystem::path dir = args[0];
    long count = std::strtol(args[1], nullptr, 10);
    if (count <= 0) {
        std::fprintf(stderr, "make_bench_icons: COUNT must be a positive number\n");
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        std::fprintf(stderr, "make_bench_icons: %s: %s\n", dir.c_str(), error.message().c_str());
        return 1;
    }
    std::vector<const bench::ImageClass*> classes;
    for (const bench::ImageClass& c : bench::ImageClasses()) {
        if (!readableOnly || bench::CustomReadable(c)) classes.push_back(&c);
    }
    for (long i = 0; i < count; ++i) {
        const bench::ImageClass& c = *classes[i % classes.size()];
        bool two = (i / classes.size()) % 2 == 1;
        bench::CorpusIcon icon = bench::MakeIcon(c, two, static_cast<uint32_t>(i));
        char name[64];
        std::snprintf(name, sizeof name, "%05ld-%s%s.info", i, c.name, two ? "-x2" : "");
        std::ofstream out(dir / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(icon.file.data()),
                  static_cast<std::streamsize>(icon.file.size()));
        if (!out) {
            std::fprintf(stderr, "make_bench_icons: cannot write %s\n", (dir / name).c_str());
            return 1;
        }
    }
    return 0;
}
