#pragma once
// Accelerator texts in the XDG shortcuts notation that desktop portals take as a preferred
// trigger, e.g. "CTRL+SHIFT+k".
#include <string>
#include <string_view>

#include "result.hpp"

namespace kestro::xdg_trigger {

Result<std::string> from_accelerator(std::string_view accelerator);

}  // namespace kestro::xdg_trigger
