#include "lib/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "lib/store/posix_file.hpp"
#include "lib/text/utf8.hpp"

namespace kestro::log {

namespace {

const char* level_name(Level level) {
    switch (level) {
        case Level::Trace:
            return "TRACE";
        case Level::Debug:
            return "DEBUG";
        case Level::Info:
            return "INFO";
        case Level::Warn:
            return "WARN";
        case Level::Error:
            return "ERROR";
    }
    return "INFO";
}

void append_code(std::string& line, const char* format, unsigned value) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, format, value);
    line += escaped;
}

// A forged line break or control sequence in a page's or library's text must not be able to fake a
// record or drive the terminal showing it: C0 and C1 controls, and bytes that are not UTF-8, are
// escaped. In a bracketed field the brackets are escaped too, so a field cannot close early and
// fake the ones after it.
void append_escaped(std::string& line, std::string_view text, bool bracketed) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const auto code = utf8::decode(text, at);
        if (!code) {
            append_code(line, "\\x%02x", static_cast<unsigned char>(text[at++]));
        } else if (*code == '\n') {
            line += "\\n";
        } else if (*code == '\r') {
            line += "\\r";
        } else if (*code == '\\') {
            line += "\\\\";
        } else if ((*code < 0x20 && *code != '\t') || *code == 0x7f ||
                   (bracketed && (*code == '[' || *code == ']'))) {
            append_code(line, "\\x%02x", static_cast<unsigned>(*code));
        } else if (*code >= 0x80 && *code <= 0x9f) {
            append_code(line, "\\u%04x", static_cast<unsigned>(*code));
        } else {
            line.append(text.substr(start, at - start));
        }
    }
}

void write_whole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // Nowhere left to report a failing log.
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Opens the log file for appending, refusing links and anything that is not a regular file.
Result<int> open_log(const std::filesystem::path& file, bool truncate) {
    const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK |
                      (truncate ? O_TRUNC : 0);
    const int fd = ::open(file.c_str(), flags, 0600);
    if (fd < 0) return posix::os_error(errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    return fd;
}

class Logger {
  public:
    void write(std::string_view line, bool to_terminal) {
        const std::lock_guard lock(mutex_);
        if (file_fd_ >= 0) write_file(line);
        if (to_terminal) write_whole(STDOUT_FILENO, line);
    }

    Status open(const std::filesystem::path& file) {
        if (auto made = posix::make_private_folder(file.parent_path()); !made) return made;
        auto fd = open_log(file, false);
        if (!fd) return Error{fd.error()};
        const std::lock_guard lock(mutex_);
        if (file_fd_ >= 0) ::close(file_fd_);
        file_fd_ = fd.value();
        path_ = file;
        return ok();
    }

    void close() {
        const std::lock_guard lock(mutex_);
        if (file_fd_ >= 0) ::close(file_fd_);
        file_fd_ = -1;
    }

  private:
    // Only the newest file survives: a line that would take the file past the limit goes to a
    // fresh, empty one. The size is read from the file, so writes of another process count too.
    void write_file(std::string_view line) {
        if (line.size() > kMaxFileBytes) {
            line = line.substr(0, kMaxFileBytes - 1);
            write_file(std::string(line) + "\n");
            return;
        }
        struct stat info {};
        if (::fstat(file_fd_, &info) == 0 &&
            static_cast<std::size_t>(info.st_size) + line.size() > kMaxFileBytes) {
            // Truncating through the name (not the descriptor) also replaces a file that was
            // deleted or renamed meanwhile.
            if (auto fresh = open_log(path_, true)) {
                ::close(file_fd_);
                file_fd_ = fresh.value();
            } else if (::ftruncate(file_fd_, 0) != 0) {
                return;
            }
        }
        write_whole(file_fd_, line);
    }

    std::mutex mutex_;
    int file_fd_ = -1;
    std::filesystem::path path_;
};

Logger& logger() {
    static Logger instance;
    return instance;
}

}  // namespace

std::string format_line(Level level, std::string_view target, std::string_view message,
                        const std::tm& local_time) {
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &local_time);
    std::string line = stamp;
    line += '[';
    line += level_name(level);
    line += "][";
    append_escaped(line, target, true);
    line += "] ";
    append_escaped(line, message, false);
    line += '\n';
    return line;
}

void write(Level level, std::string_view target, std::string_view message) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The engine's and toolkit's debug chatter would bury what a user starting the program from a
    // terminal needs to see; the file keeps it for a bug report.
    logger().write(format_line(level, target, message, local), level >= Level::Info);
}

Status open_file(const std::filesystem::path& file) {
    return logger().open(file);
}

void close_file() {
    logger().close();
}

}  // namespace kestro::log
