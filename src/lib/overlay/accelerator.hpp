#pragma once
// Accelerator texts such as "CommandOrControl+Shift+K".
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace kestro::accelerator {

struct Accelerator {
    std::string modifiers;   // in the toolkit's notation, e.g. "<Control><Shift>"
    std::string key;         // an X key symbol name, e.g. "k" or "Return"; empty for `character`
    char32_t character = 0;  // a key given as a character beyond ASCII, such as "Ä"
};

Result<Accelerator> parse(std::string_view accelerator);

}  // namespace kestro::accelerator
