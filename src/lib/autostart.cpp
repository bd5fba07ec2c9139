#include "autostart.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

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

std::string exec_argument(std::string_view path) {
    std::string quoted = "\"";
    for (const char c : path) {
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

std::filesystem::path default_entry_path() {
    std::filesystem::path config;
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

    std::string temporary = (folder / (entry_.filename().string() + ".tmp-XXXXXX")).string();
    posix::Fd fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) return os_error(errno);
    ::fchmod(fd.get(), 0644);
    auto written = posix::write_synced(fd, entry_text(executable_));
    if (written && ::rename(temporary.c_str(), entry_.c_str()) != 0) written = os_error(errno);
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    // The rename has happened; a folder that cannot be flushed is no failure of the entry.
    (void)posix::sync_folder(folder);
    return ok();
}

Status Entry::disable() const {
    if (::unlink(entry_.c_str()) != 0 && errno != ENOENT) return os_error(errno);
    return ok();
}

Result<bool> Entry::is_enabled() const {
    posix::Fd fd(::open(entry_.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return false;
        return os_error(errno);
    }
    auto text = posix::read_all(fd.get());
    if (!text) return Error{text.error()};
    const std::string wanted = exec_line(executable_) + "\n";
    return text.value().find("\n" + wanted) != std::string::npos;
}

}  // namespace kestro::autostart
