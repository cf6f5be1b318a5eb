/*
 * Packs a port name and a text into one packet and checks such a packet on arrival. The layout is
 * the magic bytes, a length byte and the name, then a length byte and the text.
 */
#include "platform/port_wire.h"

#include <cstring>

namespace tessel {
namespace {
constexpr char kMagic[4] = {'W', 'B', 'M', '1'};
}

bool EncodeWireMessage(std::string_view portName, std::string_view text, std::string& packet) {
    if (portName.size() > kMaxWireName || text.size() > kMaxWireText) return false;
    packet.assign(kMagic, sizeof kMagic);
    packet += static_cast<char>(portName.size());
    packet += portName;
    packet += static_cast<char>(text.size());
    packet += text;
    return true;
}

bool DecodeWireMessage(const unsigned char* data, std::size_t size, std::string_view portName,
                       std::string& text) {
    if (size < sizeof kMagic + 2 || std::memcmp(data, kMagic, sizeof kMagic) != 0) return false;
    std::size_t at = sizeof kMagic;
    const std::size_t nameLength = data[at++];
    // The extra one is the text's length byte, which is read right after the name.
    if (size - at < nameLength + 1) return false;
    if (std::string_view(reinterpret_cast<const char*>(data + at), nameLength) != portName) return false;
    at += nameLength;
    const std::size_t textLength = data[at++];
    // An exact match refuses trailing bytes as well as a cut text.
    if (size - at != textLength) return false;
    text.assign(reinterpret_cast<const char*>(data + at), textLength);
    // The receiver reads the text as a C string; it ends at the first NUL.
    text.resize(std::strlen(text.c_str()));
    return true;
}

}  // namespace tessel
