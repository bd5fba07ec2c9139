/*
 * Checks the shape of JSON text before the library parses it. One scan counts depth and values
 * and, for `parse`, also builds a copy in which lone surrogate escapes are replaced. `parse` then
 * applies its bounds and hands the library that copy, or the original text when nothing was
 * replaced.
 */
#include "lib/store/json_input.hpp"

#include <optional>
#include <string>

namespace kestro::json_input {

namespace {

// The four hex digits of a "\u" escape starting at `at` (the backslash), if there is one.
std::optional<unsigned> escaped_unit(std::string_view text, std::size_t at) {
    // The length is tested first, so a caller may pass a position at or past the end, as `scan`
    // does when it looks for the second half of a pair.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        unit <<= 4;
        if (c >= '0' && c <= '9') {
            unit |= static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            unit |= static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            unit |= static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return unit;
}

bool is_high(unsigned unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low(unsigned unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// One pass over the text: its shape, and when `mended` is given, the text with every lone
// surrogate escape replaced (left empty when nothing needed replacing).
Shape scan(std::string_view text, std::string* mended) {
    Shape shape;
    std::size_t depth = 0;
    std::size_t copied = 0;  // how much of `text` is already in `mended`
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!in_string) {
            if (c == '"') {
                in_string = true;
            } else if (c == '[' || c == '{') {
                ++shape.values;
                if (++depth > shape.depth) shape.depth = depth;
            } else if ((c == ']' || c == '}') && depth > 0) {
                // A stray closing bracket is left for the parser to refuse; without the guard the
                // unsigned depth would wrap around.
                --depth;
            } else if (c == ',') {
                // A comma adds the member after it, the bracket having counted once: `[1,[2,3]]`
                // gives 1, 2, 3, then 4.
                ++shape.values;
            }
            continue;
        }
        if (c == '"') {
            in_string = false;
        } else if (c == '\\') {
            const auto unit = escaped_unit(text, i);
            if (!unit) {
                // Skipping the escaped character keeps `\"` from ending the string, and the second
                // backslash of `\\` from starting an escape.
                ++i;  // a two-character escape
                continue;
            }
            if (is_high(*unit)) {
                const auto next = escaped_unit(text, i + 6);
                if (next && is_low(*next)) {
                    // A valid pair is twelve characters, eleven here and one from the loop. It is
                    // skipped whole, so a low half that is reached on its own has no partner.
                    i += 11;
                    continue;
                }
            }
            if ((is_high(*unit) || is_low(*unit)) && mended) {
                mended->append(text.substr(copied, i - copied));
                mended->append("\\uFFFD");
                copied = i + 6;
            }
            i += 5;
        }
    }
    // `copied` is above zero only after a replacement; otherwise `mended` stays empty, which tells
    // `parse` to use the original text.
    if (mended && copied > 0) mended->append(text.substr(copied));
    return shape;
}

}  // namespace

Shape measure(std::string_view text) {
    return scan(text, nullptr);
}

std::string too_deep_error() {
    return "JSON nested more than " + std::to_string(kMaxDepth) + " levels deep";
}

Result<nlohmann::json> parse(std::string_view text, std::size_t max_values) {
    std::string mended;
    const auto shape = scan(text, &mended);
    if (shape.depth > kMaxDepth) return fail(too_deep_error());
    if (shape.values > max_values) {
        return fail("JSON holds more than " + std::to_string(max_values) + " values");
    }
    auto value = nlohmann::json::parse(mended.empty() ? text : std::string_view(mended), nullptr,
                                       /*allow_exceptions=*/false);
    if (value.is_discarded()) return fail(std::string(kNotJson));
    return value;
}

}  // namespace kestro::json_input
