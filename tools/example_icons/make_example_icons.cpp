// Writes the bundled example icons, and their images as plain PNG files
// (png/NAME.png, png/NAME-selected.png), into a directory.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "example_set.h"

namespace {

// Empty bytes are how the encoder reports failure, so they are refused before fopen can truncate
// an existing file.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) {
        std::fprintf(stderr, "make_example_icons: cannot encode %s\n", path.c_str());
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "make_example_icons: %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose flushes buffered data and can fail even when fwrite succeeded. It stands before
    // written so that the file is closed in either case.
    written = std::fclose(file) == 0 && written;
    if (!written) std::fprintf(stderr, "make_example_icons: cannot write %s\n", path.c_str());
    return written;
}

// Cuts at the last dot: "a.b.info" becomes "a.b". Without a dot, rfind gives npos and the whole
// name is kept.
std::string Stem(const char* file) {
    std::string name = file;
    return name.substr(0, name.rfind('.'));
}

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kUsage = "usage: make_example_icons DIRECTORY\n";
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // An option is never taken for the directory to write into.
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return 1;
    }
    // The results of mkdir are not checked, as the directories may already exist; one that is
    // really missing shows up when fopen fails.
    std::string directory = argv[1];
    ::mkdir(directory.c_str(), 0777);
    ::mkdir((directory + "/png").c_str(), 0777);
    bool ok = true;
    for (const ExampleIcon& icon : ExampleIcons()) {
        // The call stands left of && ok, so one failure does not stop the remaining files from
        // being written.
        ok = WriteFile(directory + "/" + icon.file, ExampleIconFile(icon)) && ok;
        std::string png = directory + "/png/" + Stem(icon.file);
        ok = WriteFile(png + ".png", EncodeExamplePng(icon, ExamplePixels(icon, 1), {})) && ok;
        if (icon.images == 2) {
            ok = WriteFile(png + "-selected.png", EncodeExamplePng(icon, ExamplePixels(icon, 2), {})) && ok;
        }
    }
    return ok ? 0 : 1;
}
