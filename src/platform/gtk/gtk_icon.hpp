#pragma once
// The program icon, compiled into the executable.
#include <string>

#include "lib/result.hpp"

namespace kestro::gtk {

inline constexpr const char* kIconName = "kestro";

// Makes the icon every window of the program shows.
Status set_default_icon();

// Desktops take tray icons by name from a folder: writes the icon there as "kestro.png" and
// returns the folder.
Result<std::string> icon_folder();

}  // namespace kestro::gtk
