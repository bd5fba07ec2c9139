#include "lib/overlay/focus_walk.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace kestro::focus {
namespace {

// A window tree: 1 is the root; 10 the overlay with its child 11 and grandchild 12; 20 another
// program's window with child 21. 30 has just been destroyed: asking for it fails.
const std::map<WindowId, WindowId> kParents = {{10, 1}, {11, 10}, {12, 11}, {20, 1}, {21, 20}};

std::optional<WindowId> parent_in_tree(WindowId id) {
    const auto found = kParents.find(id);
    if (found == kParents.end()) return std::nullopt;
    return found->second;
}

struct Case {
    const char* name;
    WindowId focused;
    std::string expected;  // "inside", "outside" or "error"
};

TEST(FocusWalk, FindsTheOverlayAboveTheFocusAndReportsAFailedQuery) {
    const std::vector<Case> cases = {
        {"the overlay itself", 10, "inside"}, {"a child of the overlay", 12, "inside"},
        {"another program", 21, "outside"},   {"nobody", 0, "outside"},
        {"the root", 1, "outside"},           {"a window destroyed meanwhile", 30, "error"},
    };
    for (const auto& c : cases) {
        const auto inside = within(10, c.focused, 1, parent_in_tree);
        const std::string got = !inside ? "error" : inside.value() ? "inside" : "outside";
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

TEST(FocusWalk, ALoopInABrokenTreeEnds) {
    const auto inside = within(
        10, 40, 1, [](WindowId id) -> std::optional<WindowId> { return id == 40 ? 41 : 40; });
    ASSERT_TRUE(inside.ok());
    EXPECT_FALSE(inside.value());
}

}  // namespace
}  // namespace kestro::focus
