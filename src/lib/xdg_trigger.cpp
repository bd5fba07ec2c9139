#include "xdg_trigger.hpp"

#include <array>
#include <cstdio>
#include <utility>

#include "accelerator.hpp"

namespace kestro::xdg_trigger {

namespace {

// In the notation's own order, whatever order the accelerator named them in.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kModifiers{{
    {"<Control>", "CTRL"},
    {"<Alt>", "ALT"},
    {"<Shift>", "SHIFT"},
    {"<Super>", "LOGO"},
}};

}  // namespace

Result<std::string> from_accelerator(std::string_view text) {
    auto parsed = accelerator::parse(text);
    if (!parsed) return Error{parsed.error()};
    const auto& combination = parsed.value();
    // The notation has no AltGr: the desktop would bind another key than the one asked for.
    if (combination.modifiers.find("<Mod5>") != std::string::npos) {
        return fail("\"" + std::string(text) +
                    "\" cannot be given to the desktop: it has no AltGr");
    }
    std::string trigger;
    for (const auto& [toolkit, name] : kModifiers) {
        if (combination.modifiers.find(toolkit) != std::string::npos) {
            trigger += name;
            trigger += '+';
        }
    }
    if (!combination.key.empty()) return trigger + combination.key;
    // Key symbols of characters beyond ASCII are named by their code point.
    char code[16];
    std::snprintf(code, sizeof code, "U%04X", static_cast<unsigned>(combination.character));
    return trigger + code;
}

}  // namespace kestro::xdg_trigger
