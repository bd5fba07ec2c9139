/*
 * Checks the message that passes a launch from one process to another, by round trips through
 * encode and decode and by hand-built bytes. A message is a four-byte tag, a body length and a
 * body, which holds a string count and then each string behind its own length. Decoding separates
 * input that may still become a message (Incomplete) from input that never can (Refused).
 */
#include "lib/instance/handover.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kestro {
namespace {

using handover::Progress;

// Uses EXPECT because ASSERT needs a void function. On failure the empty string makes the caller's
// check for Complete fail too.
std::string framed(const handover::Launch& launch) {
    auto message = handover::encode(launch);
    EXPECT_TRUE(message.ok()) << message.error();
    return message.ok() ? message.value() : std::string();
}

TEST(Handover, ALaunchComesBackWholeAndOnlyWhenAllOfItArrived) {
    const handover::Launch launch{"/home/ann/my notes", {"--x", "", "ü ✓", "a\nb"}};
    const auto message = framed(launch);
    // Tries each proper prefix, from no bytes to all but the last, since a reader may receive the
    // message in pieces and must keep waiting.
    for (std::size_t cut = 0; cut < message.size(); ++cut) {
        EXPECT_EQ(handover::decode(message.substr(0, cut)).progress, Progress::Incomplete) << cut;
    }
    const auto decoded = handover::decode(message);
    ASSERT_EQ(decoded.progress, Progress::Complete) << decoded.reason;
    EXPECT_EQ(decoded.launch.folder, launch.folder);
    EXPECT_EQ(decoded.launch.arguments, launch.arguments);
}

TEST(Handover, AnEmptyLaunchIsStillAMessage) {
    const auto decoded = handover::decode(framed({}));
    ASSERT_EQ(decoded.progress, Progress::Complete);
    EXPECT_TRUE(decoded.launch.folder.empty());
    EXPECT_TRUE(decoded.launch.arguments.empty());
}

// Big-endian: 100 becomes the bytes 0, 0, 0, 100. The braces build the string from a list of
// characters, so zero bytes are kept.
std::string u32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// The length counts the body alone, without the eight bytes before it.
std::string with_body(const std::string& body) {
    return "KSTO" + u32(static_cast<std::uint32_t>(body.size())) + body;
}

struct Garbage {
    const char* what;
    std::string bytes;
};

class HandoverRefuses : public ::testing::TestWithParam<Garbage> {};

TEST_P(HandoverRefuses, WhatCanNeverBeAMessage) {
    const auto decoded = handover::decode(GetParam().bytes);
    EXPECT_EQ(decoded.progress, Progress::Refused);
    EXPECT_FALSE(decoded.reason.empty());
}

// The folder counts as a string, so kMaxArguments + 2 is one too many. In "bytes after the last
// string", one string of length 1 takes the "a" and leaves the "b" over. The length cases are
// refused on the header alone, with no body present.
INSTANTIATE_TEST_SUITE_P(
    Cases, HandoverRefuses,
    ::testing::Values(
        Garbage{"another protocol", "GET / HTTP/1.1\r\n"}, Garbage{"a wrong first byte", "X"},
        Garbage{"a body over the limit", "KSTO" + u32(handover::kMaxMessage + 1)},
        Garbage{"a length near 4 GiB", "KSTO" + u32(0xFFFFFFFF)},
        Garbage{"no count", with_body("ab")}, Garbage{"a zero count", with_body(u32(0))},
        Garbage{"too many strings", with_body(u32(handover::kMaxArguments + 2))},
        Garbage{"a string longer than the body", with_body(u32(1) + u32(100) + "abc")},
        Garbage{"fewer strings than counted", with_body(u32(2) + u32(1) + "a")},
        Garbage{"bytes after the last string", with_body(u32(1) + u32(1) + "ab")},
        Garbage{"a NUL in a string", with_body(u32(1) + u32(3) + std::string("a\0b", 3))},
        Garbage{"a second message behind the first",
                with_body(u32(1) + u32(0)) + with_body(u32(1) + u32(0))}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores: "no count" becomes "no_count".
        std::string name;
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum(*c) ? *c : '_';
        return name;
    });

TEST(Handover, ALaunchOverTheLimitsIsNotSent) {
    // The argument alone fills the limit, so the length fields and the folder push the body over
    // it.
    handover::Launch too_long{"/", {std::string(handover::kMaxMessage, 'a')}};
    EXPECT_FALSE(handover::encode(too_long).ok());
    handover::Launch too_many{"/", std::vector<std::string>(handover::kMaxArguments + 1, "a")};
    EXPECT_FALSE(handover::encode(too_many).ok());
    EXPECT_FALSE(handover::encode({"/", {std::string("a\0b", 3)}}).ok());
}

}  // namespace
}  // namespace kestro
