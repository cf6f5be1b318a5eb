// Writes the shared-mime-info package from its template: the magic that
// tells an icon file from other *.info files is the PNG signature, taken
// from the format library rather than written out a second time.
//   mime_package TEMPLATE OUTPUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "format/icon_file.h"

namespace {

/// The signature as a shared-mime-info string value: letters as they are,
/// \r and \n by name, every other byte as \xNN.
std::string SignatureMagic() {
    std::string magic;
    for (uint8_t byte : kPngSignature) {
        if (byte == '\r') {
            magic += "\\r";
        } else if (byte == '\n') {
            magic += "\\n";
        } else if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
            magic += static_cast<char>(byte);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            magic += escaped;
        }
    }
    return magic;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mime_package TEMPLATE OUTPUT\n";
        return 1;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string package = text.str();
    const std::string placeholder = "@PNG_SIGNATURE@";
    size_t at = package.find(placeholder);
    if (!in || at == std::string::npos) {
        std::cerr << "mime_package: " << argv[1] << " holds no " << placeholder << "\n";
        return 1;
    }
    package.replace(at, placeholder.size(), SignatureMagic());
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << package;
    out.close();
    if (!out) {
        std::cerr << "mime_package: cannot write " << argv[2] << "\n";
        return 1;
    }
    return 0;
}
