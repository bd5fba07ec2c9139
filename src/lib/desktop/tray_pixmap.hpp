#pragma once
// Tray hosts on the session bus take an icon as raw pixels: 32-bit ARGB words, each in network
// byte order (A, R, G, B), rows packed without padding.
#include <cstdint>
#include <vector>

namespace kestro::tray {

struct ImageView {
    const std::uint8_t* pixels = nullptr;  // rows of R, G, B[, A] bytes, not premultiplied
    int width = 0;
    int height = 0;
    int rowstride = 0;  // bytes from one row to the next, padding included
    int channels = 4;   // 3 without alpha (opaque), 4 with
};

// Empty when the image is empty or its layout is impossible.
std::vector<std::uint8_t> to_network_argb(const ImageView& image);

}  // namespace kestro::tray
