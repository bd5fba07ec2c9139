#pragma once
// The file calls the data files and the key-value stores share: errors worded as the system words
// them, descriptors that close themselves, whole reads and writes that reach the disk.
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace kestro::posix {

// "<system message> (os error <n>)" for an errno value.
Error os_error(int number);

// Closes the descriptor when it goes out of scope.
class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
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

// The whole content of a regular file. Anything else is refused before a byte is read, so a pipe
// or device named like the file never blocks: a folder with EISDIR, the rest with EINVAL.
Result<std::string> read_regular(const std::filesystem::path& path);

// Writes all of `bytes`, flushes them to the disk and closes `fd`. Closing is part of it because a
// delayed write may only report its error there.
Status write_synced(Fd& fd, std::string_view bytes);

// Renames `from` over `to`, both in `folder`, then flushes the folder so that the rename survives
// a crash. A file system that cannot flush folders at all (EINVAL, ENOTSUP) gives no error: the
// rename is all it offers. Any other flush error is one, as the new content may not survive.
Status rename_durably(const std::filesystem::path& from, const std::filesystem::path& to,
                      const std::filesystem::path& folder);

// The file a replacement of `path` must replace so that a symbolic link there stays: the path
// itself, or else the existing regular file the link leads to, as a real path (absolute, every
// link resolved).
Result<std::string> file_behind_link(const std::string& path);

// Creates the folder and any missing parents, private to the user (0700); an existing one is
// accepted as it is when it is a folder.
Status make_private_folder(const std::filesystem::path& folder);

// Replaces `path` (in `folder`) with `bytes` through a new temporary file beside it, named
// "<name>.tmp-XXXXXX" and private to the user. The temporary file is locked (flock) until it has
// been renamed, so that a lock found free marks one left over by a writer that died. Nothing is
// left behind on failure.
Status replace_file(const std::filesystem::path& folder, const std::filesystem::path& path,
                    std::string_view bytes);

// Removes the files in `folder` that `is_temporary` names and nobody holds a lock on: each writer
// of such a file holds an flock on it until its rename, and the system drops the lock when the
// writer dies, so a temporary file found unlocked is one a dead writer left behind. A file that
// cannot be removed is logged.
void remove_stale_temporaries(const std::filesystem::path& folder,
                              const std::function<bool(std::string_view name)>& is_temporary);

// The current UTC time as "20260131T235959Z", for the names of kept copies.
std::string utc_stamp();

// Keeps something beside `base` under a name no file has yet: "<base>.<tag>-<UTC time><suffix>",
// then with "-1", "-2" … after the time. `claim` takes one name and fails with EEXIST (as
// `os_error(EEXIST)`) when a file holds it; any other failure ends the search. Returns the name
// claimed.
Result<std::string> claim_aside_name(const std::string& base, std::string_view tag,
                                     std::string_view suffix,
                                     const std::function<Status(const std::string&)>& claim);

}  // namespace kestro::posix
