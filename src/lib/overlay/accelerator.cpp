/*
 * Turns a shortcut text into toolkit modifiers plus one key, or into an error that says what is
 * wrong with the text. `parse` splits at "+", looks up every part but the last as a modifier, and
 * resolves the last to an X key symbol or, failing that, to a single character beyond ASCII. A
 * last check refuses combinations that would take ordinary typing. So "Ctrl+Shift+K" gives the
 * modifiers "<Control><Shift>" and the key "k".
 */
#include "lib/overlay/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>
#include <vector>

#include "lib/text/utf8.hpp"

namespace kestro::accelerator {

namespace {

using Names = std::pair<std::string_view, std::string_view>;

// Modifier names, compared without regard to letter case, in the toolkit's notation.
constexpr std::array<Names, 12> kModifiers{{
    {"commandorcontrol", "<Control>"},
    {"cmdorctrl", "<Control>"},
    {"control", "<Control>"},
    {"ctrl", "<Control>"},
    {"alt", "<Alt>"},
    {"option", "<Alt>"},
    {"altgr", "<Mod5>"},
    {"shift", "<Shift>"},
    {"super", "<Super>"},
    {"meta", "<Super>"},
    {"command", "<Super>"},
    {"cmd", "<Super>"},
}};

// Key names as the web view reports them (and the usual aliases), as X key symbols.
constexpr std::array<Names, 45> kNamedKeys{{
    {"enter", "Return"},
    {"return", "Return"},
    {"numpadenter", "KP_Enter"},
    {"escape", "Escape"},
    {"esc", "Escape"},
    {"tab", "Tab"},
    {"backspace", "BackSpace"},
    {"delete", "Delete"},
    {"del", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page_Up"},
    {"pagedown", "Page_Down"},
    {"arrowup", "Up"},
    {"arrowdown", "Down"},
    {"arrowleft", "Left"},
    {"arrowright", "Right"},
    {"up", "Up"},
    {"down", "Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"space", "space"},
    {"spacebar", "space"},
    {"plus", "plus"},
    {"minus", "minus"},
    {"capslock", "Caps_Lock"},
    {"numlock", "Num_Lock"},
    {"scrolllock", "Scroll_Lock"},
    {"pause", "Pause"},
    {"printscreen", "Print"},
    {"contextmenu", "Menu"},
    {"numpad0", "KP_0"},
    {"numpad1", "KP_1"},
    {"numpad2", "KP_2"},
    {"numpad3", "KP_3"},
    {"numpad4", "KP_4"},
    {"numpad5", "KP_5"},
    {"numpad6", "KP_6"},
    {"numpad7", "KP_7"},
    {"numpad8", "KP_8"},
    {"numpad9", "KP_9"},
    {"audiovolumeup", "XF86AudioRaiseVolume"},
    {"audiovolumedown", "XF86AudioLowerVolume"},
    {"audiovolumemute", "XF86AudioMute"},
}};

// X key symbols of the printable ASCII characters that are not letters or digits.
constexpr std::array<Names, 33> kPunctuation{{
    {" ", "space"},      {"!", "exclam"},       {"\"", "quotedbl"},   {"#", "numbersign"},
    {"$", "dollar"},     {"%", "percent"},      {"&", "ampersand"},   {"'", "apostrophe"},
    {"(", "parenleft"},  {")", "parenright"},   {"*", "asterisk"},    {"+", "plus"},
    {",", "comma"},      {"-", "minus"},        {".", "period"},      {"/", "slash"},
    {":", "colon"},      {";", "semicolon"},    {"<", "less"},        {"=", "equal"},
    {">", "greater"},    {"?", "question"},     {"@", "at"},          {"[", "bracketleft"},
    {"\\", "backslash"}, {"]", "bracketright"}, {"^", "asciicircum"}, {"_", "underscore"},
    {"`", "grave"},      {"{", "braceleft"},    {"|", "bar"},         {"}", "braceright"},
    {"~", "asciitilde"},
}};

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes an `unsigned char` because `std::tolower` is undefined for negative values,
    // which the bytes of a non-ASCII character are wherever `char` is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Compares exactly, so a caller passes a lower-case key for the tables with lower-case names. The
// returned view points into a string literal and stays valid after the call.
template <std::size_t N>
std::optional<std::string_view> lookup(const std::array<Names, N>& table, std::string_view key) {
    for (const auto& [name, symbol] : table) {
        if (name == key) return symbol;
    }
    return std::nullopt;
}

// The code point of a text that is exactly one well-formed UTF-8 character.
std::optional<char32_t> single_character(std::string_view text) {
    std::size_t end = 0;
    const auto code = utf8::decode(text, end);
    // `decode` moves `end` past the character it read; anything left over means the text holds
    // more than one.
    if (!code || end != text.size()) return std::nullopt;
    return code;
}

std::optional<std::string> key_symbol(std::string_view key) {
    const auto name = lower(key);
    // A letter or digit is its own symbol name, in lower case: "K" gives "k". This also settles a
    // lone "f" before the function key test.
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) return name;
    if (auto symbol = lookup(kNamedKeys, name)) return std::string(*symbol);
    if (auto symbol = lookup(kPunctuation, key)) return std::string(*symbol);
    // Function keys F1 to F24.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
        std::all_of(name.begin() + 1, name.end(),
                    [](unsigned char c) { return std::isdigit(c); })) {
        // At most two digits get here, so `stoi` cannot overflow. "f12" gives "F12", while "f0",
        // "f05" and "f25" are refused.
        const int number = std::stoi(name.substr(1));
        if (number >= 1 && number <= 24 && name[1] != '0') return "F" + std::to_string(number);
    }
    return std::nullopt;
}

// Splits at "+"; a text ending in "++" ends with the plus key itself.
std::vector<std::string_view> split(std::string_view text) {
    const bool plus_key = text == "+" || text.ends_with("++");
    // Takes off the plus key and the separator before it: "Ctrl++" leaves "Ctrl", while "+" and
    // "++" leave nothing.
    auto rest = plus_key ? text.substr(0, text.size() > 1 ? text.size() - 2 : 0) : text;
    std::vector<std::string_view> parts;
    // An empty rest adds no part here; otherwise a lone "+" would come out as an empty name
    // followed by the key, and `parse` would report a missing name.
    if (!plus_key || !rest.empty()) {
        std::size_t start = 0;
        for (auto end = rest.find('+'); end != std::string_view::npos;
             end = rest.find('+', start)) {
            parts.push_back(rest.substr(start, end - start));
            start = end + 1;
        }
        // The last piece is kept even when empty: "Ctrl+" gives "Ctrl" and "", which lets `parse`
        // report the missing key.
        parts.push_back(rest.substr(start));
    }
    if (plus_key) parts.push_back("+");
    return parts;
}

// AltGr alone does not count: it is how many layouts type their characters.
bool has_typing_free_modifier(std::string_view modifiers) {
    return std::ranges::any_of(
        std::array<std::string_view, 4>{"<Control>", "<Alt>", "<Shift>", "<Super>"},
        [&](std::string_view name) { return modifiers.find(name) != std::string_view::npos; });
}

// Letter keys arrive in lower case, so a capital "F" followed by a digit can only come from the
// function key branch of `key_symbol`.
bool is_function_key(std::string_view symbol) {
    return symbol.size() >= 2 && symbol[0] == 'F' &&
           std::isdigit(static_cast<unsigned char>(symbol[1]));
}

Error invalid(std::string_view text, const std::string& why) {
    return fail("\"" + std::string(text) + "\" is not a valid shortcut: " + why);
}

}  // namespace

Result<Accelerator> parse(std::string_view text) {
    if (text.empty()) return invalid(text, "it is empty");
    // There is at least one part even for "+", so `parts.back()` below is valid.
    const auto parts = split(text);
    Accelerator parsed;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto modifier = lookup(kModifiers, lower(parts[i]));
        if (!modifier) {
            if (parts[i].empty()) return invalid(text, "a name is missing between two \"+\"");
            // Tells a misplaced key from a misspelt name: "A+B" is told that only the last name
            // may be a key, "Foo+K" that "Foo" is unknown.
            if (key_symbol(parts[i]) || single_character(parts[i])) {
                return invalid(text, "only the last name may be a key");
            }
            return invalid(text, "unknown modifier \"" + std::string(parts[i]) + "\"");
        }
        // The check is on the toolkit's notation, so two aliases of one modifier also count as a
        // repeat: "Ctrl+Control+K" is refused.
        if (parsed.modifiers.find(*modifier) != std::string::npos) {
            return invalid(text, "\"" + std::string(parts[i]) + "\" is given twice");
        }
        parsed.modifiers += *modifier;
    }
    const auto key = parts.back();
    if (key.empty()) return invalid(text, "the key is missing after the last \"+\"");
    // Checked before the key lookup, so that "Ctrl+Shift" is reported as having no key and not as
    // having an unknown one.
    if (lookup(kModifiers, lower(key))) return invalid(text, "it has no key, only modifiers");
    // Printable ASCII is covered by `key_symbol`. The bound of 0xA0 for the rest keeps out the C1
    // controls, while "Ä" (0xC4) is accepted and leaves `key` empty.
    if (auto symbol = key_symbol(key)) {
        parsed.key = *symbol;
    } else if (auto code = single_character(key); code && *code >= 0xA0) {
        parsed.character = *code;
    } else {
        return invalid(text, "unknown key \"" + std::string(key) + "\"");
    }
    // A grab of a plain key would take it from typing in every program.
    if (!has_typing_free_modifier(parsed.modifiers) && !is_function_key(parsed.key)) {
        // "K", "AltGr+K" and a bare "Ä" end here; "F5" passes without a modifier.
        return invalid(text, "add Ctrl, Alt, Shift or Super");
    }
    return parsed;
}

}  // namespace kestro::accelerator
