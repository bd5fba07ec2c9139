#pragma once
// Accelerator texts such as "CommandOrControl+Shift+K".
#include <string>
#include <string_view>

#include "result.hpp"

namespace kestro::accelerator {

// The same combination in the toolkit's notation, e.g. "<Control><Shift>k".
Result<std::string> to_gtk(std::string_view accelerator);

}  // namespace kestro::accelerator
