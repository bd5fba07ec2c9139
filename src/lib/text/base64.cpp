/*
 * Decodes padded Base64 in the standard alphabet through libsodium, giving nullopt for empty or
 * malformed text.
 */
#include "lib/text/base64.hpp"

#include <sodium.h>

namespace kestro::base64 {

std::optional<std::vector<std::uint8_t>> decode(std::string_view text) {
    if (sodium_init() < 0) return std::nullopt;
    // Four characters yield three bytes, so 8 characters reserve 9, plus 3 for an incomplete last
    // group.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (text.empty() ||
        sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(length);
    return bytes;
}

}  // namespace kestro::base64
