#pragma once
// One writer per data folder: the host holds an flock on "<data folder>/.lock" for as long as it
// runs. Another host on the same folder (started directly, or from a second login whose runtime
// folder holds no instance lock) would overwrite this one's saves with its own.
#include <chrono>
#include <filesystem>

#include "lib/result.hpp"
#include "lib/store/posix_file.hpp"

namespace kestro::data_folder_lock {

// How long a start waits for the lock: an instance that is ending may still hold it briefly.
inline constexpr std::chrono::milliseconds kWait{5000};

class Held {
  public:
    explicit Held(posix::Fd fd) : fd_(std::move(fd)) {}

  private:
    posix::Fd fd_;
};

// Takes the lock on `folder` (created, private, when missing), waiting up to `wait` while another
// process holds it. Fails with a message for the user when it stays held, or cannot be taken.
Result<Held> take(const std::filesystem::path& folder, std::chrono::milliseconds wait = kWait);

}  // namespace kestro::data_folder_lock
