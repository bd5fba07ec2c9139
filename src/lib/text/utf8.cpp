/*
 * Reads UTF-8 one code point at a time: decode works at a position the caller holds, and is_valid
 * repeats it to the end or the first failure, so both apply the same rules.
 */
#include "lib/text/utf8.hpp"

namespace kestro::utf8 {

std::optional<char32_t> decode(std::string_view bytes, std::size_t& at) {
    if (at >= bytes.size()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) return bytes[at++];
    // The lead byte tells the length, its payload bits and the smallest code point that needs
    // that length.
    std::size_t length = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
    } else {
        return std::nullopt;
    }
    // Indexed by length; entries 0 and 1 are fillers. The bytes C0 80 decode to 0, below the 0x80
    // that two bytes require, so they are refused as overlong.
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (at + length > bytes.size()) return std::nullopt;
    // Keeps the lead's payload bits: for length 3 the mask is 0x7F >> 3 = 0x0F.
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[at + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        code = (code << 6) | (next & 0x3F);
    }
    if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
        return std::nullopt;
    }
    at += length;
    return code;
}

bool is_valid(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        if (!decode(bytes, at)) return false;
    }
    return true;
}

}  // namespace kestro::utf8
