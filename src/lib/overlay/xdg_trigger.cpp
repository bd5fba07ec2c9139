#include "lib/overlay/xdg_trigger.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <utility>
#include <vector>

#include "lib/overlay/accelerator.hpp"

namespace kestro::xdg_trigger {

namespace {

// In the notation's own order, whatever order the accelerator named them in.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kModifiers{{
    {"<Control>", "CTRL"},
    {"<Alt>", "ALT"},
    {"<Shift>", "SHIFT"},
    {"<Super>", "LOGO"},
}};

// A description's modifier names, lower case, as the notation's.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kDescribedModifiers{{
    {"ctrl", "CTRL"},
    {"control", "CTRL"},
    {"primary", "CTRL"},
    {"alt", "ALT"},
    {"shift", "SHIFT"},
    {"super", "LOGO"},
    {"logo", "LOGO"},
    {"meta", "LOGO"},
    {"win", "LOGO"},
}};

std::string lower(std::string_view text) {
    std::string out(text);
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool describes(std::string_view trigger, std::string_view description) {
    std::vector<std::string_view> names;
    for (std::size_t start = 0;;) {
        const auto end = description.find('+', start);
        names.push_back(description.substr(start, end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    std::string modifiers;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        const auto name = lower(names[i]);
        const auto found = std::ranges::find_if(
            kDescribedModifiers, [&](const auto& entry) { return entry.first == name; });
        if (found == kDescribedModifiers.end()) return false;
        modifiers += std::string(found->second) + "+";
    }
    // In the notation's order, as the trigger has them.
    std::string canonical;
    for (const auto& [toolkit, name] : kModifiers) {
        if (modifiers.find(std::string(name) + "+") != std::string::npos) {
            canonical += std::string(name) + "+";
        }
    }
    return lower(trigger) == lower(canonical + std::string(names.back()));
}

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
