#pragma once
// desktop/: start at login, installed fonts, tray pixels, the save dialog.

// Start at login: an XDG autostart entry that starts the executable users start. Errors carry the
// system's own text.
#include <filesystem>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace kestro::autostart {

// `path` as one argument of a Desktop Entry `Exec=` value: in double quotes with `"`, `` ` ``, `$`
// and `\` escaped, `%` doubled, and then the value's own backslash escapes applied on top.
std::string exec_argument(std::string_view path);

// The whole entry for `executable`.
std::string entry_text(const std::filesystem::path& executable);

// True when sessions start `path` as written in `Exec=`: UTF-8 without "%" or control characters.
// GLib looks the program up before it expands "%%", and a desktop entry holds only UTF-8.
bool startable_as_written(std::string_view path);

// `$XDG_CONFIG_HOME/autostart/Kestro.desktop`, or under `~/.config` when that is unset or relative.
std::filesystem::path default_entry_path();

// `$XDG_DATA_HOME/com.kestro.app/bin/kestro`, or under `~/.local/share`: the link the entry starts
// when the executable's own path cannot be written in it.
std::filesystem::path default_link_path();

class Entry {
  public:
    Entry(std::filesystem::path entry, std::filesystem::path executable, std::filesystem::path link)
        : entry_(std::move(entry)), executable_(std::move(executable)), link_(std::move(link)) {}

    // Writes the entry atomically, creating its folder; rewriting it follows a moved executable.
    // Where the entry starts the link, the link is made to lead to the executable first.
    Status enable() const;
    // Removes the entry and the link; either already gone is fine.
    Status disable() const;
    // True when the entry exists and starts this executable.
    Result<bool> is_enabled() const;

  private:
    bool through_link() const { return !startable_as_written(executable_.string()); }
    Status update_link() const;

    std::filesystem::path entry_;
    std::filesystem::path executable_;
    std::filesystem::path link_;
};

}  // namespace kestro::autostart
