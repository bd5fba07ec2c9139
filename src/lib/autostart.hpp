#pragma once
// Start at login: an XDG autostart entry that starts the executable users start. Errors carry the
// system's own text.
#include <filesystem>
#include <string>
#include <string_view>

#include "result.hpp"

namespace kestro::autostart {

// `path` as one argument of a Desktop Entry `Exec=` value: in double quotes with `"`, `` ` ``, `$`
// and `\` escaped, `%` doubled, and then the value's own backslash escapes applied on top.
std::string exec_argument(std::string_view path);

// The whole entry for `executable`.
std::string entry_text(const std::filesystem::path& executable);

// `$XDG_CONFIG_HOME/autostart/Kestro.desktop`, or under `~/.config` when that is unset or relative.
std::filesystem::path default_entry_path();

class Entry {
  public:
    Entry(std::filesystem::path entry, std::filesystem::path executable)
        : entry_(std::move(entry)), executable_(std::move(executable)) {}

    // Writes the entry atomically, creating its folder; rewriting it follows a moved executable.
    Status enable() const;
    // Removes the entry; one that is already gone is fine.
    Status disable() const;
    // True when the entry exists and starts this executable.
    Result<bool> is_enabled() const;

  private:
    std::filesystem::path entry_;
    std::filesystem::path executable_;
};

}  // namespace kestro::autostart
