#pragma once
// The fonts installed on the computer, as fontconfig knows them: the web view has no query of its
// own, and its own availability check answers "yes" for any family name.
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge/commands.hpp"
#include "lib/result.hpp"

namespace kestro::fonts {

// Every family name of every installed font, each once, in fontconfig's order. A font with several
// names (a localised one, a style folded into the family) contributes each of them.
Result<std::vector<std::string>> installed_families();

// Whether an installed font has this family name, compared as fontconfig compares family names
// (case and blanks do not count).
Result<bool> has_family(std::string_view family);

// "font|families" and "font|has_family" ({"family": text}).
void register_font_operations(CommandTable& table);

}  // namespace kestro::fonts
