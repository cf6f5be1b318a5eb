// The read-mode setting on arbitrary variable text: the module is closed and
// opened again through the host, so that its first open reads the global
// variable through GetVar and ReadArgs. Whatever the text, the open succeeds,
// the read mode is STANDARD or CUSTOM, and nothing is left held. CUSTOM needs
// the keyword and the value in the text; the plain forms of them must give
// it. Some inputs also fail the buffer, the parser's object or the variable
// read, which must give STANDARD.
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

using fuzz::Expect;

constexpr const char* kVariable = "DadeZorodis/tessel";
constexpr size_t kStoredBytes = 119;  // what the module's buffer for the variable takes

fuzz::HostHarness& TheHarness() {
    static fuzz::HostHarness harness;
    return harness;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

/// The words of the text as the module hands it over: cut to what it stores,
/// up to a zero byte, line feeds taken as blanks.
std::vector<std::string> Words(const std::string& stored) {
    std::vector<std::string> words;
    std::string word;
    for (char c : stored) {
        if (c == '\0') break;
        if (c == ' ' || c == '\t' || c == '\n') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

/// READMODE=CUSTOM or READMODE CUSTOM, in any case, alone.
bool PlainCustom(const std::vector<std::string>& words) {
    if (words.size() == 1) return Lower(words[0]) == "readmode=custom";
    return words.size() == 2 && Lower(words[0]) == "readmode" && Lower(words[1]) == "custom";
}

}  // namespace

size_t fuzz_accepted_inputs = 0;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TheHarness();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::HostHarness& h = TheHarness();
    fuzz::EndOfRun endOfRun(h.system);
    std::string variable = h.Path(kVariable);
    std::filesystem::create_directories(std::filesystem::path(variable).parent_path());
    fuzz::WriteFile(variable, data, size);

    FakeExec& exec = h.system.exec;
    FakeDOS& dos = h.system.dos;
    Library* library = h.host.Base();
    exec.CloseLibrary(library);  // the host's open was the only one
    size_t liveBefore = exec.LiveAllocations();
    size_t objectsBefore = dos.LiveDosObjects();
    size_t filesBefore = dos.OpenFiles();

    uint64_t choice = fuzz::Hash(data, size) % 16;
    if (choice == 0) exec.fail_alloc_at = exec.alloc_calls + 1;
    if (choice == 1) dos.fail_alloc_dos_object_at = dos.alloc_dos_object_calls + 1;
    if (choice == 2) dos.fail_getvar_at = dos.getvar_calls + 1;
    bool failing = choice <= 2;
    Library* opened = exec.OpenLibrary("tessel", 0);
    exec.fail_alloc_at = 0;
    dos.fail_alloc_dos_object_at = 0;
    dos.fail_getvar_at = 0;
    Expect(opened == library, "the module opens whatever the setting says");

    uint32_t mode = h.Base()->readMode;
    Expect(mode == READMODE_STANDARD || mode == READMODE_CUSTOM, "the read mode is one of the two");
    Expect(exec.LiveAllocations() == liveBefore, "the buffer is given back");
    Expect(dos.LiveDosObjects() == objectsBefore, "the parser's object is given back");
    Expect(dos.OpenFiles() == filesBefore, "no file left open");

    std::string stored(reinterpret_cast<const char*>(data), size < kStoredBytes ? size : kStoredBytes);
    std::string text = Lower(stored);
    if (mode == READMODE_CUSTOM) {
        ++fuzz_accepted_inputs;
        Expect(!failing, "a failure while reading the setting leaves STANDARD");
        Expect(text.find("readmode") != std::string::npos && text.find("custom") != std::string::npos,
               "CUSTOM only from the keyword with its value");
    } else {
        Expect(failing || !PlainCustom(Words(stored)), "READMODE=CUSTOM gives CUSTOM");
    }
    return 0;
}
