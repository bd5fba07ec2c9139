#pragma once
// The configuration compiled into the program: identity, the overlay window's definition, the
// page's security policy and the updater's settings. The grant of platform operations is part of
// the protocol table (protocol/protocol.json).
#include <string>
#include <string_view>

namespace kestro::config {

inline constexpr std::string_view kProductName = "Kestro";
inline constexpr std::string_view kVersion = "0.30.0";
inline constexpr std::string_view kIdentifier = "com.kestro.app";

// The UI layer is served under this scheme; its origin is the program's own.
inline constexpr std::string_view kScheme = "kestro";
inline constexpr std::string_view kOrigin = "kestro://app";
inline constexpr std::string_view kEntryUri = "kestro://app/index.html";

struct WindowDefinition {
    std::string_view label = "main";
    std::string_view title = "Kestro";
    int width = 1920;  // logical pixels
    int height = 1080;
    bool centered = true;
    bool decorations = false;
    bool transparent = true;
    bool always_on_top = true;
    bool skip_taskbar = true;
    bool resizable = true;
};
inline constexpr WindowDefinition kWindow{};

// The typefaces ship inside the executable, so the web-font service is the program's own origin.
inline constexpr std::string_view kFontStyleSheetHost = "kestro://app";
inline constexpr std::string_view kFontFileHost = "kestro://app";
inline constexpr std::string_view kUpdateHost = "https://updates.kestro.app";
inline constexpr std::string_view kUpdateEndpoint =
    "https://updates.kestro.app/latest/manifest.json";
// Update signatures are checked with this minisign key: Base64 of its key file's two lines.
inline constexpr std::string_view kUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjc2N0MwMERCOThEMzMwQgpS"
    "V1FMTTQyNURjQm5aM3luZ1o5V2kzMWFKTHc3WC9JQTE5VEg3N0pvTTZBUUlGRi9hMXA5elBvNwo=";
// The product's web site, where a failed update can be downloaded by hand.
inline constexpr std::string_view kProductSiteHost = "kestro.app";

// The policy before the per-response nonces are added.
std::string content_security_policy();

// The same policy with `'nonce-<n>'` appended to style-src.
std::string content_security_policy(std::string_view style_nonce);

}  // namespace kestro::config
