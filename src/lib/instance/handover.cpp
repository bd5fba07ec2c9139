/*
 * Turns a launch into one framed byte string and back. The encoder checks the limits before a
 * message leaves, and the decoder checks them again on what arrives, since it works from raw
 * bytes. The decoder keeps no state between calls: each call takes everything received so far and
 * starts again from the first byte.
 */
#include "lib/instance/handover.hpp"

#include <cstdint>

namespace kestro::handover {
namespace {

constexpr std::string_view kMagic = "KSTO";
constexpr std::size_t kHeader = kMagic.size() + 4;

void put_u32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// Reads the first four bytes and ignores the rest, so callers check that four are there. The cast
// to unsigned char keeps bytes from 0x80 up from being sign-extended into the higher bits.
std::uint32_t get_u32(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

Decoded refused(std::string reason) {
    return {Progress::Refused, {}, std::move(reason)};
}

}  // namespace

Result<std::string> encode(const Launch& launch) {
    if (launch.arguments.size() > kMaxArguments) return fail("too many arguments to hand over");
    std::string body;
    // The count includes the folder. Folder "/a" with the one argument "b" gives count 2 and a
    // body of 4 + (4 + 2) + (4 + 1) = 15 bytes, 23 with the header.
    put_u32(body, static_cast<std::uint32_t>(launch.arguments.size() + 1));
    auto add = [&body](std::string_view text) {
        put_u32(body, static_cast<std::uint32_t>(text.size()));
        body.append(text);
    };
    add(launch.folder);
    for (const auto& argument : launch.arguments) add(argument);
    if (body.size() > kMaxMessage) return fail("the launch is too long to hand over");
    for (const auto& text : launch.arguments) {
        if (text.find('\0') != std::string::npos) return fail("an argument holds a NUL byte");
    }
    if (launch.folder.find('\0') != std::string::npos) return fail("the folder holds a NUL byte");
    std::string message(kMagic);
    put_u32(message, static_cast<std::uint32_t>(body.size()));
    return message + body;
}

Decoded decode(std::string_view bytes) {
    // Compares as much of the magic as has arrived: "KS" may still become a message, "KX" is
    // refused without waiting for more.
    const auto seen = bytes.substr(0, kMagic.size());
    if (seen != kMagic.substr(0, seen.size())) return refused("not a hand-over message");
    if (bytes.size() < kHeader) return {};
    const std::size_t length = get_u32(bytes.substr(kMagic.size()));
    // Checked before the body is complete, so an oversized length is not waited for.
    if (length > kMaxMessage) return refused("the message is over the size limit");
    if (bytes.size() < kHeader + length) return {};
    if (bytes.size() > kHeader + length) return refused("bytes past the end of the message");

    std::string_view body = bytes.substr(kHeader);
    if (body.size() < 4) return refused("the message has no count");
    const std::size_t count = get_u32(body);
    body.remove_prefix(4);
    // One more than the argument limit, for the folder; zero is refused because front() below
    // needs a string.
    if (count == 0 || count > kMaxArguments + 1) return refused("the count is out of range");
    std::vector<std::string> strings;
    for (std::size_t i = 0; i < count; ++i) {
        if (body.size() < 4) return refused("a string is cut short");
        const std::size_t size = get_u32(body);
        body.remove_prefix(4);
        if (size > body.size()) return refused("a string is cut short");
        const auto text = body.substr(0, size);
        if (text.find('\0') != std::string_view::npos) return refused("a string holds a NUL byte");
        strings.emplace_back(text);
        body.remove_prefix(size);
    }
    if (!body.empty()) return refused("bytes left after the last string");
    Decoded decoded{Progress::Complete, {}, {}};
    decoded.launch.folder = std::move(strings.front());
    decoded.launch.arguments.assign(std::make_move_iterator(strings.begin() + 1),
                                    std::make_move_iterator(strings.end()));
    return decoded;
}

}  // namespace kestro::handover
