/*
 * Turns start at login on and off by writing or removing a desktop entry whose Exec line starts
 * the program. When the executable's path cannot be written there as it is, the entry names a
 * symlink that leads to the executable. Entry keeps nothing between calls but its three paths, so
 * each answer comes from what is on the disk. Writing and checking build the Exec line with the
 * same function, and the two must stay in step or is_enabled() would miss what enable() wrote.
 */
#include "lib/desktop/autostart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "lib/config.hpp"
#include "lib/store/posix_file.hpp"
#include "lib/text/utf8.hpp"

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

// `$<variable>` when it is a full path, `$HOME/<fallback>` otherwise.
std::filesystem::path base_folder(const char* variable, const char* fallback) {
    if (const char* set = std::getenv(variable); set && *set == '/') return set;
    const char* home = std::getenv("HOME");
    // Without HOME the fallback is taken below the root, e.g. "/.config".
    return std::filesystem::path(home ? home : "/") / fallback;
}

std::string exec_line(const std::filesystem::path& executable) {
    return "Exec=" + exec_argument(executable.string());
}

}  // namespace

std::string exec_argument(std::string_view path) {
    std::string quoted = "\"";
    for (const char c : path) {
        // For a $ this pass gives \$ and escape_value then makes it \\$; a single backslash ends
        // up as four.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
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

bool startable_as_written(std::string_view path) {
    if (!utf8::is_valid(path)) return false;
    for (const char c : path) {
        // char may be signed: without the cast, UTF-8 bytes above 0x7f would be negative, count as
        // below 0x20 and be refused.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%' || byte < 0x20 || byte == 0x7f) return false;
    }
    return true;
}

std::filesystem::path default_entry_path() {
    return base_folder("XDG_CONFIG_HOME", ".config") / "autostart" /
           (std::string(config::kProductName) + ".desktop");
}

std::filesystem::path default_link_path() {
    return base_folder("XDG_DATA_HOME", ".local/share") / config::kIdentifier / "bin" / "kestro";
}

Status Entry::update_link() const {
    // The link's path takes the executable's place in the Exec line, so it has to pass the same
    // test.
    if (!startable_as_written(link_.string())) {
        return fail("neither " + link_.string() + " nor the program's own path can be started " +
                    "at login: a path with \"%\", control characters or bytes that are not " +
                    "UTF-8 cannot be written in a desktop entry");
    }
    const auto folder = link_.parent_path();
    if (auto made = posix::make_private_folder(folder); !made) return made;
    // A new link under a name of its own, renamed over the old one: the link is never missing.
    const auto fresh = link_.string() + ".new";
    ::unlink(fresh.c_str());
    // symlink() fails on a name that exists, so a leftover ".new" has to be gone by now.
    if (::symlink(executable_.c_str(), fresh.c_str()) != 0) return os_error(errno);
    if (auto renamed = posix::rename_durably(fresh, link_, folder); !renamed) {
        ::unlink(fresh.c_str());
        return renamed;
    }
    return ok();
}

Status Entry::enable() const {
    const auto folder = entry_.parent_path();
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) return fail(made.message() + " (os error " + std::to_string(made.value()) + ")");
    if (!through_link()) return posix::replace_file(folder, entry_, entry_text(executable_));
    // The link comes first: if it cannot be made, no entry is written that names it.
    if (auto linked = update_link(); !linked) return linked;
    return posix::replace_file(folder, entry_, entry_text(link_));
}

Status Entry::disable() const {
    // The entry goes before the link, so a failure in between leaves an unused link and not an
    // entry that starts a missing one.
    if (::unlink(entry_.c_str()) != 0 && errno != ENOENT) return os_error(errno);
    if (::unlink(link_.c_str()) != 0 && errno != ENOENT) return os_error(errno);
    return ok();
}

Result<bool> Entry::is_enabled() const {
    auto text = posix::read_regular(entry_);
    if (!text) {
        // No entry means not enabled; one that exists but cannot be read is an error.
        if (!std::filesystem::exists(entry_)) return false;
        return Error{text.error()};
    }
    const std::string wanted = exec_line(through_link() ? link_ : executable_) + "\n";
    // The newlines on both sides make this match a whole line, so neither "TryExec=" nor a longer
    // path counts.
    if (text.value().find("\n" + wanted) == std::string::npos) return false;
    if (!through_link()) return true;
    std::error_code unread;
    // A missing link reads as an empty path, which differs from the executable and so gives false.
    return std::filesystem::read_symlink(link_, unread) == executable_;
}

}  // namespace kestro::autostart
