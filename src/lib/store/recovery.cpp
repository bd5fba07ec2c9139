/*
 * Keeps one recovery file in the first of two folders that accepts it, and finds or removes it
 * again later. Writing and reading try the state folder before the one in /tmp, while discarding
 * goes through both, because earlier writes may have landed in either. The /tmp folder must pass
 * check_private each time before its file is touched. register_commands ties the three operations
 * to the command table, with one set of places shared between them.
 */
#include "lib/store/recovery.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "lib/config.hpp"
#include "lib/store/posix_file.hpp"
#include "lib/text/utf8.hpp"

namespace kestro::recovery {

namespace fs = std::filesystem;
using nlohmann::json;
using posix::os_error;

namespace {

inline constexpr std::string_view kFileName = "board.json";

// Anyone may create names in /tmp, so the folder there is used only when it is a real folder
// (not a link), owned by this user and closed to everyone else.
Status check_private(const fs::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return os_error(errno);
    // The mask 077 covers the group and other permissions: mode 0700 leaves 0 and passes, 0750
    // leaves 050 and is refused.
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
        return fail(folder.string() + " is not a private folder of this user");
    }
    return ok();
}

// No file there: none was written, or the folder is missing or a file stands in its way.
bool is_absent(const std::string& error) {
    // Errors are compared as text, which works because read_regular and discard word theirs
    // through os_error too. Wrapping such a message in more words would turn an absent file into a
    // failure.
    return error == os_error(ENOENT).message || error == os_error(ENOTDIR).message;
}

Status prepare(const fs::path& folder, bool shared_parent) {
    if (shared_parent) {
        // Only the last level is created, as /tmp is expected to exist. EEXIST decides nothing
        // yet: check_private judges whatever stands there.
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);
        return check_private(folder);
    }
    if (auto made = posix::make_private_folder(folder); !made) return made;
    // The folder may be older than this program's rules; it is ours, so it is closed.
    if (::chmod(folder.c_str(), 0700) != 0) return os_error(errno);
    return ok();
}

// Prepares the folder first, since the temporary file is created inside it, and returns the path
// as text for the caller to show.
Result<std::string> write_in(const fs::path& folder, bool shared_parent,
                             std::string_view contents) {
    if (auto prepared = prepare(folder, shared_parent); !prepared) return Error{prepared.error()};
    const auto path = folder / kFileName;
    if (auto written = posix::replace_file(folder, path, contents); !written) {
        return Error{written.error()};
    }
    return path.string();
}

}  // namespace

Places default_places() {
    fs::path state;
    // A relative or empty XDG_STATE_HOME is passed over in favour of HOME: "/home/u" leads to
    // "/home/u/.local/state" and the two parts added below. With neither usable, `state` stays
    // empty.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
        state = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        state = fs::path(home) / ".local" / "state";
    }
    // An empty state folder is kept empty rather than extended to a relative path, because write,
    // read and discard take emptiness as "skip this place".
    return {state.empty() ? fs::path() : state / config::kIdentifier / "recovery",
            fs::path("/tmp") / ("kestro-recovery-" + std::to_string(::getuid()))};
}

Result<std::string> write(const Places& places, std::string_view contents) {
    // The first failure is held back: it is dropped when the fallback succeeds and joined to the
    // second one when both fail.
    std::string state_error = "no state folder";
    if (!places.state_folder.empty()) {
        auto written = write_in(places.state_folder, false, contents);
        if (written) return written;
        state_error = written.error();
    }
    auto written = write_in(places.fallback_folder, true, contents);
    if (written) return written;
    return fail("The recovery file could not be written: " + state_error + "; " + written.error());
}

Result<std::optional<Found>> read(const Places& places) {
    for (const auto& folder : {places.state_folder, places.fallback_folder}) {
        if (folder.empty()) continue;
        // A fallback folder that is missing or not private is skipped without an error, so content
        // other users could have placed there is not offered.
        if (folder == places.fallback_folder && !check_private(folder)) continue;
        const auto path = (folder / kFileName).string();
        auto contents = posix::read_regular(path);
        if (!contents) {
            // Only absence moves on to the next place. Another error ends the search, even if the
            // fallback holds a file.
            if (is_absent(contents.error())) continue;
            return Error{contents.error()};
        }
        // The contents become a JSON string in the reply, and nlohmann::json by default throws
        // when it serialises text that is not UTF-8.
        if (!utf8::is_valid(contents.value())) return fail(path + " is not UTF-8 text");
        return std::optional<Found>(Found{path, std::move(contents.value())});
    }
    return std::optional<Found>{};
}

Status discard(const Places& places) {
    for (const auto& folder : {places.state_folder, places.fallback_folder}) {
        if (folder.empty()) continue;
        if (folder == places.fallback_folder && !check_private(folder)) continue;
        if (::unlink((folder / kFileName).c_str()) != 0) {
            auto error = os_error(errno);
            // A file that is already absent counts as discarded, so the call can be repeated.
            // Another error returns at once, before any later place is visited.
            if (!is_absent(error.message)) return error;
        }
    }
    return ok();
}

void register_commands(CommandTable& table, Places places) {
    // Each handler copies the pointer, so the places live as long as the last handler that uses
    // them.
    auto shared = std::make_shared<const Places>(std::move(places));
    table.serve(
        protocol::command::kWriteRecovery, [shared](const json& args, const Responder& reply) {
            // at() and get_ref throw when "contents" is missing or not a string; no reply is sent
            // from here in that case.
            auto written = write(*shared, args.at("contents").get_ref<const std::string&>());
            if (!written) return reply(Error{written.error()});
            reply(json(written.value()));
        });
    table.serve(protocol::command::kReadRecovery, [shared](const json&, const Responder& reply) {
        auto found = read(*shared);
        if (!found) return reply(Error{found.error()});
        // Finding no file is a normal result, answered with null and so distinct from an error.
        if (!found.value()) return reply(json(nullptr));
        reply(json{{"path", found.value()->path}, {"contents", found.value()->contents}});
    });
    table.serve(protocol::command::kDiscardRecovery, [shared](const json&, const Responder& reply) {
        auto discarded = discard(*shared);
        if (!discarded) return reply(Error{discarded.error()});
        reply(json(nullptr));
    });
}

}  // namespace kestro::recovery
