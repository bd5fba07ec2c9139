#pragma once
// Reading JSON that comes from outside the process (store files, data files, the page's messages)
// with bounds: the library's writer recurses once per level, so a file nested tens of thousands of
// levels deep would overflow the stack when it is written back out.
#include <cstddef>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>

#include "lib/result.hpp"

namespace kestro::json_input {

// Far more than any board needs, far less than the stack allows.
inline constexpr std::size_t kMaxDepth = 256;

struct Shape {
    std::size_t depth = 0;   // deepest nesting of arrays and objects
    std::size_t values = 0;  // containers and members, counted from the separators
};

// The shape of `text`, read as JSON: brackets and commas inside strings do not count.
Shape measure(std::string_view text);

// Parses `text`, refusing nesting beyond kMaxDepth and more than `max_values` values. A "\u"
// escape of a lone UTF-16 surrogate, which JavaScript writes for text it cannot encode, becomes
// U+FFFD instead of failing the whole document.
Result<nlohmann::json> parse(std::string_view text,
                             std::size_t max_values = std::numeric_limits<std::size_t>::max());

// The error of text that is no JSON at all; the other errors name the bound that was passed.
inline constexpr std::string_view kNotJson = "not valid JSON";
std::string too_deep_error();

}  // namespace kestro::json_input
