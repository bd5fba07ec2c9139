/*
 * Lets one process at a time use a data folder: it prepares the folder, then polls for an
 * exclusive flock on a file inside it until the lock is won or the wait runs out.
 */
#include "lib/instance/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <thread>

namespace kestro::data_folder_lock {

Result<Held> take(const std::filesystem::path& folder, std::chrono::milliseconds wait) {
    if (auto made = posix::make_private_folder(folder); !made) {
        return fail("the data folder " + folder.string() + " cannot be used: " + made.error());
    }
    const auto path = folder / ".lock";
    // The file stays behind between runs; the flock on it, not its existence, marks the folder as
    // in use.
    posix::Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) {
        return fail("the lock " + path.string() +
                    " cannot be opened: " + posix::os_error(errno).message);
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return fail("the lock " + path.string() +
                        " cannot be taken: " + posix::os_error(errno).message);
        }
        // Tested after a failed attempt, so a wait of zero still tries once.
        if (std::chrono::steady_clock::now() >= deadline) {
            return fail("another Kestro is running with the data folder " + folder.string() +
                        "; this start ends without changing anything there");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Held(std::move(fd));
}

}  // namespace kestro::data_folder_lock
