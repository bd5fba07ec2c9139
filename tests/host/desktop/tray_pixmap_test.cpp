#include "lib/desktop/tray_pixmap.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using kestro::tray::ImageView;
using kestro::tray::to_network_argb;
using Bytes = std::vector<std::uint8_t>;

TEST(TrayPixmap, PutsAlphaFirstAndSkipsRowPadding) {
    // 2x2 RGBA with two bytes of padding at the end of each row.
    const Bytes pixels = {1, 2,  3,  4,  5,  6,  7,  8,  0xee, 0xee,  //
                          9, 10, 11, 12, 13, 14, 15, 16, 0xee, 0xee};
    EXPECT_EQ(to_network_argb({pixels.data(), 2, 2, 10, 4}),
              (Bytes{4, 1, 2, 3, 8, 5, 6, 7, 12, 9, 10, 11, 16, 13, 14, 15}));
}

TEST(TrayPixmap, MakesImagesWithoutAlphaOpaque) {
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 0};
    EXPECT_EQ(to_network_argb({pixels.data(), 2, 1, 7, 3}), (Bytes{255, 1, 2, 3, 255, 4, 5, 6}));
}

TEST(TrayPixmap, RefusesImpossibleLayouts) {
    const Bytes pixels(64, 0);
    const ImageView cases[] = {
        {nullptr, 1, 1, 4, 4},        // no pixels
        {pixels.data(), 0, 1, 4, 4},  // no width
        {pixels.data(), 1, 0, 4, 4},  // no height
        {pixels.data(), 2, 1, 7, 4},  // rows shorter than their pixels
        {pixels.data(), 1, 1, 4, 2},  // not RGB or RGBA
    };
    for (const auto& image : cases) EXPECT_TRUE(to_network_argb(image).empty());
}

}  // namespace
