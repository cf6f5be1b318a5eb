// Text for the gallery's page: every string from an icon goes through
// EscapeHtml before it reaches the page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/// The text made safe for HTML element content and for quoted attribute
/// values alike: & < > " ' become character references, and control
/// characters show as \xNN, as the tool prints them elsewhere.
std::string EscapeHtml(std::string_view text);

/// Standard base64 with padding.
std::string Base64(const uint8_t* bytes, size_t size);

/// "data:image/png;base64,...", or empty for no bytes.
std::string PngDataUrl(const uint8_t* bytes, size_t size);

/// The source expression "'sha256-...'" that lets exactly this inline
/// script or style run under the page's content security policy.
std::string CspHashSource(std::string_view text);
