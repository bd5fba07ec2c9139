// What the page in the overlay window may reach. The web view's handlers only ask these rules.
#include "lib/bridge/page_policy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace kestro::page_policy {
namespace {

// The two flags in a request are, in order, whether a new window is asked for and whether the user
// clicked; the same address can get a different answer when either changes.
TEST(PagePolicy, NavigationShowsOnlyOwnPagesAndSendsUserClickedLinksToTheSystem) {
    using enum Navigation;
    struct Case {
        const char* name;
        NavigationRequest request;
        Navigation expected;
    };
    const Case cases[] = {
        {"own page", {"kestro://app/index.html", false, false}, Show},
        {"own page after a click", {"kestro://app/index.html#board", false, true}, Show},
        {"off-origin load by a script", {"https://example.org/", false, false}, Ignore},
        {"same scheme, other host", {"kestro://apps/index.html", false, false}, Ignore},
        {"origin without a path", {"kestro://app", false, false}, Ignore},
        {"a file", {"file:///etc/passwd", false, true}, Ignore},
        {"user-clicked web link", {"https://example.org/help", false, true}, OpenOutside},
        {"user-clicked plain web link", {"http://example.org/", false, true}, OpenOutside},
        {"user-clicked mail link", {"mailto:someone@example.org", false, true}, OpenOutside},
        {"user-clicked other scheme", {"ssh://example.org", false, true}, Ignore},
        {"window.open by a script", {"https://example.org/", true, false}, Ignore},
        {"window.open of an own page", {"kestro://app/index.html", true, true}, Ignore},
        {"link to a new window, clicked", {"https://example.org/", true, true}, OpenOutside},
        {"empty", {"", false, true}, Ignore},
    };
    for (const auto& c : cases) EXPECT_EQ(decide(c.request), c.expected) << c.name;
}

TEST(PagePolicy, OnlyWebAndMailLinksAreOpenable) {
    for (std::string_view uri : {"https://a.example", "http://a.example", "mailto:x@a.example"}) {
        EXPECT_TRUE(openable_link(uri)) << uri;
    }
    // The own origin is refused here because its pages are shown in the overlay, not handed to the
    // system. HTTPS//a.example has no colon, so it names no scheme at all.
    for (std::string_view uri : {"file:///bin/sh", "javascript:alert(1)", "kestro://app/",
                                 "ftp://a.example", "HTTPS//a.example", "smb://a/b", ""}) {
        EXPECT_FALSE(openable_link(uri)) << uri;
    }
}

TEST(PagePolicy, TheSchemeAnswersOnlyOwnUrisAskedFromItsOwnOrigin) {
    struct Case {
        const char* uri;
        std::optional<std::string_view> origin;
        bool served;
    };
    const Case cases[] = {
        {"kestro://app/main.js", std::nullopt, true},
        {"kestro://app/main.js", "kestro://app", true},
        {"kestro://app/main.js", "https://evil.example", false},
        {"kestro://app/main.js", "null", false},
        {"kestro://app/main.js", "kestro://other", false},
        {"kestro://other/main.js", std::nullopt, false},
        {"kestro://app.evil/main.js", std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serves_scheme_request(c.uri, c.origin), c.served)
            << c.uri << " from " << c.origin.value_or("(no origin)");
    }
}

}  // namespace
}  // namespace kestro::page_policy
