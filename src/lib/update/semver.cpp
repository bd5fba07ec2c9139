/*
 * Turns version texts into numbers and pre-release identifiers and orders them. parse cuts the
 * text from the right, first the build metadata, then the pre-release, and what is left must be
 * three numbers. compare relies on the form parse guarantees, above all on numeric identifiers
 * without leading zeros. is_newer joins the two.
 */
#include "lib/update/semver.hpp"

#include <algorithm>
#include <charconv>

namespace kestro::semver {

namespace {

bool is_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        // Without a further separator, end is npos and substr stops at the end of the text. Empty
        // parts are kept, so "1..2" gives three parts and the callers can refuse the empty one.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// A number without leading zeros that fits 64 bits.
bool read_number(std::string_view text, std::uint64_t& out) {
    if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Digits beyond 64 bits give an error: 18446744073709551615 is read, one more is not.
    return error == std::errc() && end == text.data() + text.size();
}

// Numeric identifiers keep their text, so they may exceed 64 bits. "9" sorts before "10" by
// length, though plain text order would reverse them.
int compare_identifiers(const std::string& a, const std::string& b) {
    const bool a_number = is_digits(a);
    const bool b_number = is_digits(b);
    if (a_number && b_number) {
        // Equal-length digit strings without leading zeros compare as their numbers.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b);
    }
    // A numeric identifier sorts before one with letters: "1.0.0-1" is older than "1.0.0-alpha".
    if (a_number != b_number) return a_number ? -1 : 1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

Result<Version> parse(std::string_view text) {
    const auto invalid = [&] {
        return fail("not a semantic version: \"" + std::string(text) + "\"");
    };
    auto core = text;
    // Build metadata goes first because it may hold dashes: in "1.0.0+a-b" the dash must not start
    // a pre-release. Its parts may have leading zeros.
    if (const auto plus = core.find('+'); plus != std::string_view::npos) {
        for (auto part : split(core.substr(plus + 1), '.')) {
            if (!is_identifier(part)) return invalid();
        }
        core = core.substr(0, plus);
    }
    Version version;
    // The first dash separates; later ones belong to the identifiers. "1.4.0-beta.2" leaves
    // "1.4.0" and the identifiers "beta" and "2".
    if (const auto dash = core.find('-'); dash != std::string_view::npos) {
        for (auto part : split(core.substr(dash + 1), '.')) {
            if (!is_identifier(part) || (is_digits(part) && part.size() > 1 && part[0] == '0')) {
                return invalid();
            }
            version.pre_release.emplace_back(part);
        }
        core = core.substr(0, dash);
    }
    const auto numbers = split(core, '.');
    if (numbers.size() != 3 || !read_number(numbers[0], version.major) ||
        !read_number(numbers[1], version.minor) || !read_number(numbers[2], version.patch)) {
        return invalid();
    }
    return version;
}

int compare(const Version& a, const Version& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    // Having no pre-release ranks higher: 1.4.0 sorts after 1.4.0-beta.2.
    if (a.pre_release.empty() || b.pre_release.empty()) {
        return a.pre_release.empty() == b.pre_release.empty() ? 0 : a.pre_release.empty() ? 1 : -1;
    }
    const auto common = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (const int order = compare_identifiers(a.pre_release[i], b.pre_release[i])) return order;
    }
    if (a.pre_release.size() == b.pre_release.size()) return 0;
    // With equal leading identifiers the longer list is newer: alpha.1 sorts after alpha.
    return a.pre_release.size() < b.pre_release.size() ? -1 : 1;
}

Result<bool> is_newer(std::string_view offered, std::string_view running) {
    auto a = parse(offered);
    if (!a) return Error{a.error()};
    auto b = parse(running);
    if (!b) return Error{b.error()};
    // Strictly greater, so the running version itself or an older one is not offered. Versions
    // that differ only in build metadata count as equal.
    return compare(a.value(), b.value()) > 0;
}

}  // namespace kestro::semver
