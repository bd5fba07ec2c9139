#include "lib/overlay/focus_walk.hpp"

namespace kestro::focus {

namespace {

// Deeper than any toolkit nests its windows; a loop in a broken tree ends here.
constexpr int kMaxDepth = 16;

}  // namespace

Result<bool> within(WindowId own, WindowId focused, WindowId root, const ParentOf& parent_of) {
    for (int depth = 0; focused != 0 && focused != root && depth < kMaxDepth; ++depth) {
        if (focused == own) return true;
        const auto parent = parent_of(focused);
        if (!parent) return fail("the focus could not be read");
        focused = *parent;
    }
    return false;
}

}  // namespace kestro::focus
