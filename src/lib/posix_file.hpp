#pragma once
// The file calls the data files and the key-value stores share: errors worded as the system words
// them, descriptors that close themselves, whole reads and writes that reach the disk.
#include <filesystem>
#include <string>
#include <string_view>

#include "result.hpp"

namespace kestro::posix {

// "<system message> (os error <n>)" for an errno value.
Error os_error(int number);

// Closes the descriptor when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd();
    int get() const { return fd_; }
    // Closes now, so that a failing close can be reported.
    int close();

  private:
    int fd_;
};

// Everything left to read from `fd`.
Result<std::string> read_all(int fd);

// Writes all of `bytes`, flushes them to the disk and closes `fd`. Closing is part of it because a
// delayed write may only report its error there.
Status write_synced(Fd& fd, std::string_view bytes);

// Flushes `folder` itself, which makes a rename inside it durable.
Status sync_folder(const std::filesystem::path& folder);

// The current UTC time as "20260131T235959Z", for the names of kept copies.
std::string utc_stamp();

}  // namespace kestro::posix
