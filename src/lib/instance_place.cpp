/*
 * Picks the folder for the instance lock and socket: first one under the runtime folder, then one
 * under `tmp` named after the user id. The first candidate whose socket path fits and which proves
 * private to the user is taken; each one passed over leaves a note.
 */
#include "instance_place.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

namespace kestro::instance {
namespace {

constexpr std::size_t kMaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

}  // namespace

Status use_private_folder(const std::string& path, uid_t uid) {
    // A folder that exists already goes on to the checks below, which decide whether it is
    // accepted.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail(path + " cannot be created: " + std::strerror(errno));
    }
    struct stat info {};
    // lstat looks at the entry itself, so a link to a folder is refused.
    if (lstat(path.c_str(), &info) != 0) return fail(path + ": " + std::strerror(errno));
    if (!S_ISDIR(info.st_mode)) return fail(path + " is not a folder");
    if (info.st_uid != uid) return fail(path + " belongs to another user");
    // Any permission for group or others fails: 0700 passes, 0750 does not.
    if ((info.st_mode & 077) != 0) return fail(path + " is open to other users");
    return ok();
}

Choice choose_place(const char* runtime_dir, uid_t uid, const std::string& tmp) {
    Choice choice;
    std::vector<std::string> folders;
    if (runtime_dir && runtime_dir[0] == '/') {
        folders.push_back(std::string(runtime_dir) + "/com.kestro.app");
    } else {
        choice.notes.push_back("XDG_RUNTIME_DIR is not set to a full path; using " + tmp);
    }
    // The user id keeps users apart in the shared parent: 1000 gives "/tmp/kestro-1000" by
    // default.
    folders.push_back(tmp + "/kestro-" + std::to_string(uid));
    for (const auto& folder : folders) {
        Place place{folder, folder + "/instance.lock", folder + "/instance.sock"};
        if (place.socket.size() > kMaxSocketPath) {
            choice.notes.push_back("the socket path " + place.socket + " is too long");
            continue;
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
