#pragma once
// Accelerator texts in the XDG shortcuts notation that desktop portals take as a preferred
// trigger, e.g. "CTRL+SHIFT+k".
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace kestro::xdg_trigger {

Result<std::string> from_accelerator(std::string_view accelerator);

// Whether a desktop's description of a key ("Ctrl+Shift+K", say) names the same combination as
// `trigger`, in the notation above.
bool describes(std::string_view trigger, std::string_view description);

}  // namespace kestro::xdg_trigger
