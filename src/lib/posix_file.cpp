/*
 * Wraps the POSIX calls for reading, writing and flushing files, and turns each failure into an
 * error text made from errno. A descriptor is owned by an `Fd`, which `write_synced` closes itself
 * on success and leaves to the destructor on failure.
 */
#include "posix_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace kestro::posix {

Error os_error(int number) {
    return fail(std::string(std::strerror(number)) + " (os error " + std::to_string(number) + ")");
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

int Fd::close() {
    const int result = ::close(fd_);
    // Cleared even when the close failed, so that the destructor does not close a number that may
    // by then belong to another file.
    fd_ = -1;
    return result;
}

Result<std::string> read_all(int fd) {
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const auto got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return os_error(errno);
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

Status write_synced(Fd& fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto put = ::write(fd.get(), bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return os_error(errno);
        // A write may take only part of the bytes; the next round sends the rest.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    if (::fsync(fd.get()) != 0) return os_error(errno);
    if (fd.close() != 0) return os_error(errno);
    return ok();
}

Status sync_folder(const std::filesystem::path& folder) {
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) return os_error(errno);
    return ok();
}

std::string utc_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

}  // namespace kestro::posix
