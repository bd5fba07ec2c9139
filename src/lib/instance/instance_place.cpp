/*
 * Picks the folder for the instance lock and socket by trying candidates in order and taking the
 * first that passes. Each candidate must leave room for the socket path, lie under folders other
 * users cannot tamper with, and be private itself. A rejected candidate leaves a note and the next
 * one is tried, so the result may hold notes with or without a place.
 */
#include "lib/instance/instance_place.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kestro::instance {
namespace {

// One byte of sun_path is kept for the closing NUL; on Linux that leaves 107 of 108.
constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;
constexpr std::string_view kFolderName = "com.kestro.app";

bool is_full_path(const char* path) {
    return path && path[0] == '/';
}

// "/a/b" gives "/a"; "/a" and a name without a slash both give "/", which ends the upward walk
// below.
std::string parent_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Another user could rename `path` away and put a folder of their own in its place when they own a
// folder on the way to it or may write to one that does not keep users' entries apart (sticky).
Status safe_way_to(const std::string& path, uid_t uid) {
    // Resolving links first means the walk checks the real folders. The parent must already exist,
    // or this fails.
    char* real = realpath(parent_of(path).c_str(), nullptr);
    if (!real) return fail(path + " cannot be reached: " + std::strerror(errno));
    std::string folder = real;
    std::free(real);
    while (true) {
        struct stat info {};
        if (stat(folder.c_str(), &info) != 0) return fail(folder + ": " + std::strerror(errno));
        if (info.st_uid != uid && info.st_uid != 0) {
            return fail(path + " lies in " + folder + ", which belongs to another user");
        }
        // Mode 0777 is refused here, while 1777, as /tmp usually has, passes.
        if ((info.st_mode & S_IWOTH) && !(info.st_mode & S_ISVTX)) {
            return fail(path + " lies in " + folder + ", which any user may change");
        }
        if (folder == "/") return ok();
        folder = parent_of(folder);
    }
}

}  // namespace

// The way to the folder is checked before mkdir, so nothing is created in a refused location. An
// existing folder is not an error at mkdir; the checks after it decide.
Status use_private_folder(const std::string& path, uid_t uid) {
    if (auto way = safe_way_to(path, uid); !way) return way;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(path + " cannot be created: " + std::strerror(errno));
    }
    struct stat info {};
    // lstat does not follow a link, so a link at `path` is refused as not a folder.
    if (lstat(path.c_str(), &info) != 0) return fail(path + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return fail(path + " is not a folder");
    if (info.st_uid != uid) return fail(path + " belongs to another user");
    if ((info.st_mode & 077) != 0) return fail(path + " is open to other users");
    return ok();
}

// The fallback is tried when the runtime folder is unset and also when it fails its checks. With
// no usable cache or home path there is no fallback, and `place` may stay empty.
Choice choose_place(const char* runtime_dir, const char* cache_home, const char* home, uid_t uid) {
    Choice choice;
    std::vector<std::string> folders;
    std::string cache;
    if (is_full_path(cache_home)) {
        cache = cache_home;
    } else if (is_full_path(home)) {
        cache = std::string(home) + "/.cache";
    }
    const std::string fallback =
        cache.empty() ? "" : cache + "/" + std::string(kFolderName) + "/run";
    if (is_full_path(runtime_dir)) {
        folders.push_back(std::string(runtime_dir) + "/" + std::string(kFolderName));
    } else {
        choice.notes.push_back("XDG_RUNTIME_DIR is not set to a full path" +
                               (fallback.empty() ? "" : "; using " + fallback));
    }
    if (!fallback.empty()) folders.push_back(fallback);
    for (const auto& folder : folders) {
        Place place{folder, folder + "/instance.lock", folder + "/instance.sock"};
        if (place.socket.size() > kMaxSocketPath) {
            choice.notes.push_back("the socket path " + place.socket + " is too long");
            continue;
        }
        // The fallback's own parent is made private too; one that is there already may be shared
        // with the program's other cache files.
        if (folder == fallback) {
            // The results are ignored: if a parent is still missing, use_private_folder fails on
            // it and its error becomes the note.
            mkdir(cache.c_str(), 0700);
            mkdir(parent_of(folder).c_str(), 0700);
        }
        if (auto usable = use_private_folder(folder, uid); !usable) {
            choice.notes.push_back("not using " + usable.error());
            continue;
        }
        choice.place = std::move(place);
        break;
    }
    return choice;
}

}  // namespace kestro::instance
