/*
 * Switches autostart on and off through a desktop entry, with the file itself as the only record
 * of the state. Enabling writes the whole entry, disabling removes it, and the query looks for the
 * very Exec line that enabling would write. Both sides build that line with the same function, so
 * an entry that starts another executable counts as off.
 */
#include "autostart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "config.hpp"
#include "posix_file.hpp"

namespace kestro::autostart {

namespace {

using posix::os_error;

// The string escapes every Desktop Entry value gets, applied after the Exec quoting.
std::string escape_value(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string exec_line(const std::filesystem::path& executable) {
    return "Exec=" + exec_argument(executable.string());
}

}  // namespace

// Two layers, in this order: quoting for the Exec key, then the string escapes over the result. A
// `$` becomes `\$` and then `\\$`; a single backslash ends up as four.
std::string exec_argument(std::string_view path) {
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A single percent sign would start a field code; doubled, it stands for itself.
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return escape_value(quoted);
}

std::string entry_text(const std::filesystem::path& executable) {
    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + escape_value(config::kProductName) + "\n";
    text += exec_line(executable) + "\n";
    text += "Icon=" + std::string(config::kIdentifier) + "\n";
    text += "Terminal=false\nX-GNOME-Autostart-enabled=true\n";
    return text;
}

std::filesystem::path default_entry_path() {
    std::filesystem::path config;
    // A relative or empty value is ignored, as if unset.
    if (const char* set = std::getenv("XDG_CONFIG_HOME"); set && *set == '/') {
        config = set;
    } else {
        const char* home = std::getenv("HOME");
        config = std::filesystem::path(home ? home : "/") / ".config";
    }
    return config / "autostart" / (std::string(config::kProductName) + ".desktop");
}

Status Entry::enable() const {
    const auto folder = entry_.parent_path();
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) return fail(made.message() + " (os error " + std::to_string(made.value()) + ")");
    return posix::replace_file(folder, entry_, entry_text(executable_));
}

Status Entry::disable() const {
    // An entry already gone counts as disabled, so a repeated call succeeds.
    if (::unlink(entry_.c_str()) != 0 && errno != ENOENT) return os_error(errno);
    return ok();
}

Result<bool> Entry::is_enabled() const {
    auto text = posix::read_regular(entry_);
    if (!text) {
        // A missing file means off; one that exists but cannot be read is an error.
        if (!std::filesystem::exists(entry_)) return false;
        return Error{text.error()};
    }
    const std::string wanted = exec_line(executable_) + "\n";
    // The newlines on both sides demand a whole line, so "TryExec=" or extra arguments do not
    // match.
    return text.value().find("\n" + wanted) != std::string::npos;
}

}  // namespace kestro::autostart
