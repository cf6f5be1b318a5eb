// Runs a fuzz target over files, the files of directories, and deterministic
// mutations of each (truncations, bit flips, length and byte rewrites),
// without a fuzzing engine: replay [--mutations N] FILE|DIR...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));
/// Inputs the target took as valid (icons that loaded, and the like), for the summary.
extern size_t fuzz_accepted_inputs;

namespace {

namespace fs = std::filesystem;

uint64_t Next(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

void Run(const std::vector<uint8_t>& bytes) { LLVMFuzzerTestOneInput(bytes.data(), bytes.size()); }

std::vector<uint8_t> Mutated(const std::vector<uint8_t>& original, uint64_t& state) {
    std::vector<uint8_t> bytes = original;
    switch (Next(state) % 4) {
        case 0:  // cut anywhere
            bytes.resize(Next(state) % bytes.size());
            break;
        case 1:  // flip a few bits
            for (int k = 0; k < 4; ++k) bytes[Next(state) % bytes.size()] ^= 1u << (Next(state) % 8);
            break;
        case 2: {  // a hostile 32-bit value, such as a chunk length
            size_t at = Next(state) % bytes.size();
            static const uint32_t values[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 256, 257};
            uint32_t v = values[Next(state) % 7];
            for (int k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = uint8_t(v >> (24 - 8 * k));
            break;
        }
        default:  // a run of bytes set to one value
            for (size_t at = Next(state) % bytes.size(), k = 0; k < 16 && at + k < bytes.size(); ++k)
                bytes[at + k] = static_cast<uint8_t>(state);
            break;
    }
    return bytes;
}

/// The files named, with each directory replaced by its files in name order.
bool ExpandPaths(const std::vector<std::string>& paths, std::vector<std::string>* files) {
    for (const std::string& path : paths) {
        std::error_code error;
        if (fs::is_directory(path, error)) {
            std::vector<std::string> inside;
            for (const auto& entry : fs::directory_iterator(path)) {
                if (entry.is_regular_file()) inside.push_back(entry.path().string());
            }
            std::sort(inside.begin(), inside.end());
            files->insert(files->end(), inside.begin(), inside.end());
        } else if (fs::is_regular_file(path, error)) {
            files->push_back(path);
        } else {
            std::fprintf(stderr, "replay: no such file or directory: %s\n", path.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
    int mutations = 0;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc) {
            mutations = std::atoi(argv[++i]);
        } else {
            paths.push_back(argv[i]);
        }
    }
    std::vector<std::string> files;
    if (!ExpandPaths(paths, &files)) return 2;
    size_t runs = 0;
    for (const std::string& name : files) {
        std::ifstream in(name, std::ios::binary);
        std::vector<uint8_t> original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        Run(original);
        ++runs;
        uint64_t state = 0x9E3779B97F4A7C15ull ^ original.size();
        for (int m = 0; m < mutations && !original.empty(); ++m) {
            Run(Mutated(original, state));
            ++runs;
        }
    }
    std::printf("replayed %zu inputs from %zu files, %zu accepted\n", runs, files.size(),
                fuzz_accepted_inputs);
    return 0;
}
