#pragma once
// Where the single-instance lock and socket live: a private folder of this user's, in
// $XDG_RUNTIME_DIR, or in /tmp when that is unset or unusable. Plain POSIX, used by the launcher.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "result.hpp"

namespace kestro::instance {

struct Place {
    std::string folder;
    std::string lock;    // the file held with flock by the running instance
    std::string socket;  // where the running instance takes hand-overs
};

struct Choice {
    std::optional<Place> place;      // none when no folder passed the checks
    std::vector<std::string> notes;  // why a folder was passed over, for the log
};

// Creates `path` (mode 0700) when missing; accepts it only as a real folder owned by `uid` that
// nobody else may enter.
Status use_private_folder(const std::string& path, uid_t uid);

// `runtime_dir` is $XDG_RUNTIME_DIR (null when unset); `tmp` the fallback's parent.
Choice choose_place(const char* runtime_dir, uid_t uid, const std::string& tmp = "/tmp");

}  // namespace kestro::instance
