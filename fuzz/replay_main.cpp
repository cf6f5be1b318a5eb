// Runs the fuzz target over files and over deterministic mutations of them
// (truncations, bit flips, length and byte rewrites), without a fuzzing
// engine: replay FILE... [--mutations N]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern size_t fuzz_loaded_icons;

namespace {

uint64_t Next(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

void Run(const std::vector<uint8_t>& bytes) { LLVMFuzzerTestOneInput(bytes.data(), bytes.size()); }

}  // namespace

int main(int argc, char** argv) {
    int mutations = 0;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--mutations") == 0 && i + 1 < argc) {
            mutations = std::atoi(argv[++i]);
        } else {
            files.push_back(argv[i]);
        }
    }
    size_t runs = 0;
    for (const std::string& name : files) {
        std::ifstream in(name, std::ios::binary);
        std::vector<uint8_t> original{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        Run(original);
        ++runs;
        uint64_t state = 0x9E3779B97F4A7C15ull ^ original.size();
        for (int m = 0; m < mutations && !original.empty(); ++m) {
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
            Run(bytes);
            ++runs;
        }
    }
    std::printf("replayed %zu inputs, %zu loads succeeded\n", runs, fuzz_loaded_icons);
    return 0;
}
