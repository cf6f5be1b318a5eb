#pragma once
// The packet that carries one message between processes.

#include <cstddef>
#include <string>
#include <string_view>

// Inner workings of exec's ports: hidden from the host library's exports.
namespace tessel {

inline constexpr std::size_t kMaxWireName = 255;
inline constexpr std::size_t kMaxWireText = 255;
inline constexpr std::size_t kMaxWirePacket = 4 + 1 + kMaxWireName + 1 + kMaxWireText;

/// "WBM1", name length, name, text length, text. Longer names or texts are
/// refused on the way out rather than cut.
[[gnu::visibility("hidden")]] bool EncodeWireMessage(std::string_view portName, std::string_view text,
                                                     std::string& packet);

/// Accepts only a packet of exactly that shape addressed to portName.
[[gnu::visibility("hidden")]] bool DecodeWireMessage(const unsigned char* data, std::size_t size,
                                                     std::string_view portName, std::string& text);

}  // namespace tessel

using tessel::DecodeWireMessage;
using tessel::EncodeWireMessage;
using tessel::kMaxWireName;
using tessel::kMaxWirePacket;
using tessel::kMaxWireText;
