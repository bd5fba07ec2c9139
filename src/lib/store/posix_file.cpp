/*
 * Wraps the POSIX calls behind whole-file reads, durable replacement and the naming of kept
 * copies, turning a failed call's errno into an Error. A replacement runs through replace_file,
 * which creates and locks a temporary file, lets write_synced fill, flush and close it, and has
 * rename_durably put it in place. The flock taken there is the same one remove_stale_temporaries
 * tests, so a change to the locking on one side must be matched on the other.
 */
#include "lib/store/posix_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "lib/log.hpp"

namespace kestro::posix {

Error os_error(int number) {
    return fail(std::string(std::strerror(number)) + " (os error " + std::to_string(number) + ")");
}

Fd::~Fd() {
    if (fd_ >= 0) ::close(fd_);
}

int Fd::close() {
    const int result = ::close(fd_);
    // The number is forgotten even when the close fails, so the destructor cannot close a
    // descriptor that another open has since been given.
    fd_ = -1;
    return result;
}

Result<std::string> read_all(int fd) {
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const auto got = ::read(fd, buffer, sizeof buffer);
        // A signal arrived before any data did; nothing was read, so the call is simply repeated.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return os_error(errno);
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

Result<std::string> read_regular(const std::filesystem::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return os_error(errno);
    // fstat asks about the open descriptor, not the path, so the file checked is the one read even
    // if the name changes hands in between.
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return os_error(errno);
    if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
    if (!S_ISREG(info.st_mode)) return os_error(EINVAL);
    return read_all(fd.get());
}

Status write_synced(Fd& fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto put = ::write(fd.get(), bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return os_error(errno);
        // write may take fewer bytes than offered: if 4 of 10 are taken, the next round offers the
        // remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    // The flush has to come before the caller's rename, or a crash could leave the final name on
    // incomplete content.
    if (::fsync(fd.get()) != 0) return os_error(errno);
    if (fd.close() != 0) return os_error(errno);
    return ok();
}

Status rename_durably(const std::filesystem::path& from, const std::filesystem::path& to,
                      const std::filesystem::path& folder) {
    if (::rename(from.c_str(), to.c_str()) != 0) return os_error(errno);
    // From here on a failure is reported although `to` already names the new file; only its
    // survival of a crash is in doubt.
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return os_error(errno);
    if (::fsync(fd.get()) != 0 && errno != EINVAL && errno != ENOTSUP) return os_error(errno);
    return ok();
}

Result<std::string> file_behind_link(const std::string& path) {
    struct stat info {};
    // A path that lstat cannot find also comes back unchanged, so a file that does not exist yet
    // can still be created there.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) {
        return fail("The link " + path + " leads to no existing file: " + os_error(errno).message);
    }
    if (::stat(real, &info) != 0 || !S_ISREG(info.st_mode)) {
        return fail("The link " + path + " leads to " + real + ", which is not a regular file");
    }
    return std::string(real);
}

Status make_private_folder(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    for (const auto& part : folder) {
        // For "/a/b" this tries "/", "/a" and "/a/b" in turn, since mkdir creates one level at a
        // time.
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);
    }
    // EEXIST is also what mkdir gives for a plain file, so the final path is checked here. stat
    // follows links, so a link to a folder passes.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return os_error(errno);
    if (!S_ISDIR(info.st_mode)) return os_error(ENOTDIR);
    return ok();
}

Status replace_file(const std::filesystem::path& folder, const std::filesystem::path& path,
                    std::string_view bytes) {
    std::string temp = (folder / (path.filename().string() + ".tmp-XXXXXX")).string();
    // mkostemp writes the name it picked over the X's inside `temp`, which the rename and unlink
    // below then use.
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return os_error(errno);
    // A second descriptor keeps the lock while writing closes the first.
    Fd lock(::dup(fd.get()));
    // The lock belongs to the open file that both descriptors share, so it lasts until `lock` is
    // closed on return, after the rename.
    Status written = lock.get() >= 0 && ::flock(lock.get(), LOCK_EX) == 0 ? ok() : os_error(errno);
    if (written) written = write_synced(fd, bytes);
    if (written) written = rename_durably(temp, path, folder);
    // When only the folder flush failed, the temporary name is already gone and this unlink finds
    // nothing to remove.
    if (!written) ::unlink(temp.c_str());
    return written;
}

void remove_stale_temporaries(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view name)>& is_temporary) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing)) {
        if (!is_temporary(entry->d_name)) continue;
        Fd fd(::openat(::dirfd(listing), entry->d_name,
                       O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat info {};
        if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // LOCK_NB makes a file with a living writer be skipped instead of waited for. A lock
        // gained here ends with `fd` at the close of the round.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;
        if (::unlinkat(::dirfd(listing), entry->d_name, 0) != 0) {
            log::warn("files", "a left-over temporary file " + (folder / entry->d_name).string() +
                                   " could not be removed: " + os_error(errno).message);
        }
    }
    ::closedir(listing);
}

Result<std::string> claim_aside_name(const std::string& base, std::string_view tag,
                                     std::string_view suffix,
                                     const std::function<Status(const std::string&)>& claim) {
    const auto stamped = base + "." + std::string(tag) + "-" + utc_stamp();
    const auto taken = os_error(EEXIST).message;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Attempt 0 adds no number, so "board.json" with tag "corrupt" gives
        // "board.json.corrupt-20260131T235959Z", then the same with "-1", up to "-99".
        auto name = stamped + (attempt ? "-" + std::to_string(attempt) : "") + std::string(suffix);
        auto claimed = claim(name);
        if (claimed) return name;
        // The failure is recognised by its text, so `claim` must pass on the EEXIST message
        // unaltered; with anything added, the search would stop at the first taken name.
        if (claimed.error() != taken) return Error{claimed.error()};
    }
    return fail("no free name for a copy of " + base + ": " + taken);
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
