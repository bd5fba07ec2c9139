#pragma once
// text/: UTF-8 and Base64.

// Well-formed UTF-8 as the standard defines it: no overlong forms, no surrogates, nothing past
// U+10FFFF. Text from outside is checked with this before it becomes a key, a name or a reply.
#include <cstddef>
#include <optional>
#include <string_view>

namespace kestro::utf8 {

// The code point that starts at `at`, moving `at` past it; nothing when the bytes there are not
// well-formed (then `at` is left where it was).
std::optional<char32_t> decode(std::string_view bytes, std::size_t& at);

bool is_valid(std::string_view bytes);

}  // namespace kestro::utf8
