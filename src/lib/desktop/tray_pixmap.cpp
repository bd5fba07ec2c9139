/*
 * Converts an RGB or RGBA image to packed ARGB bytes, row by row; an RGB pixel 10, 20, 30 becomes
 * 255, 10, 20, 30.
 */
#include "lib/desktop/tray_pixmap.hpp"

namespace kestro::tray {

std::vector<std::uint8_t> to_network_argb(const ImageView& image) {
    const bool valid = image.pixels && image.width > 0 && image.height > 0 &&
                       (image.channels == 3 || image.channels == 4) &&
                       image.rowstride >= image.width * image.channels;
    if (!valid) return {};
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
        // Rows are found by rowstride, which skips padding; the cast keeps the product from
        // overflowing int in tall images.
        const std::uint8_t* row = image.pixels + static_cast<std::ptrdiff_t>(y) * image.rowstride;
        for (int x = 0; x < image.width; ++x) {
            const std::uint8_t* pixel = row + x * image.channels;
            out.push_back(image.channels == 4 ? pixel[3] : 0xff);
            out.insert(out.end(), pixel, pixel + 3);
        }
    }
    return out;
}

}  // namespace kestro::tray
