#pragma once
// Strict Base64 (the standard alphabet, with padding): anything else in the text is an error.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kestro::base64 {

std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

}  // namespace kestro::base64
