/*
 * Translates an accelerator in one pass over its '+'-separated parts. Modifiers collect in written
 * order, while the single letter or digit is kept apart and appended last; any other part fails
 * the whole text.
 */
#include "accelerator.hpp"

#include <cctype>

namespace kestro::accelerator {

Result<std::string> to_gtk(std::string_view text) {
    std::string modifiers;
    std::string key;
    std::size_t start = 0;
    // `<=` grants one more round when the text is empty or ends in '+': "Ctrl+" yields an empty
    // last part, which is refused.
    while (start <= text.size()) {
        auto end = text.find('+', start);
        if (end == std::string_view::npos) end = text.size();
        const auto part = text.substr(start, end - start);
        if (part == "CommandOrControl" || part == "CmdOrCtrl" || part == "Control" ||
            part == "Ctrl") {
            modifiers += "<Control>";
        } else if (part == "Shift") {
            modifiers += "<Shift>";
        } else if (part == "Alt") {
            modifiers += "<Alt>";
        } else if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0])) &&
                   key.empty() && end == text.size()) {
            // Reached only by the last part, so "K+Shift" fails.
            key = std::string(1,
                              static_cast<char>(std::tolower(static_cast<unsigned char>(part[0]))));
        } else {
            return fail("invalid accelerator: " + std::string(text));
        }
        start = end + 1;
    }
    if (key.empty()) return fail("invalid accelerator: " + std::string(text));
    return modifiers + key;
}

}  // namespace kestro::accelerator
