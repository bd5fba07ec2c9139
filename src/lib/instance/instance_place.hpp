#pragma once
// Where the single-instance lock and socket live: a private folder of this user's, in
// $XDG_RUNTIME_DIR, or in $XDG_CACHE_HOME when that is unset or unusable. Plain POSIX, used by the
// launcher.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/result.hpp"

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
// nobody else may enter, in folders that no other user can rename or replace it in.
Status use_private_folder(const std::string& path, uid_t uid);

// `runtime_dir` is $XDG_RUNTIME_DIR, `cache_home` $XDG_CACHE_HOME and `home` $HOME (each null
// when unset). The fallback is `<cache>/com.kestro.app/run`, the cache being $XDG_CACHE_HOME or
// `$HOME/.cache`.
Choice choose_place(const char* runtime_dir, const char* cache_home, const char* home, uid_t uid);

}  // namespace kestro::instance
