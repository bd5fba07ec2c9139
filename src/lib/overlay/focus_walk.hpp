#pragma once
// Whether the window holding the input focus is the overlay or lies inside it. The windowing
// system is asked one parent at a time; any window on the way may vanish meanwhile.
#include <cstdint>
#include <functional>
#include <optional>

#include "lib/result.hpp"

namespace kestro::focus {

using WindowId = std::uint64_t;
// A window's parent (the root for a top-level window), or nothing when the query failed.
using ParentOf = std::function<std::optional<WindowId>(WindowId)>;

// A failed query is an error: the caller decides what an unknown focus means. `focused` 0 means
// no window has the focus.
Result<bool> within(WindowId own, WindowId focused, WindowId root, const ParentOf& parent_of);

}  // namespace kestro::focus
