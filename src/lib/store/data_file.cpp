#include "lib/store/data_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "lib/log.hpp"
#include "lib/store/json_input.hpp"
#include "lib/store/posix_file.hpp"
#include "lib/text/utf8.hpp"

namespace kestro::data_file {

namespace {

using posix::Fd;
using posix::os_error;

// Writes `bytes` to a file at `path`, flushed to the disk before it is closed. The file is
// created or emptied (`exclusive`: only created); a symlink there is never followed. `mode`, when
// given, is the permission the file gets, otherwise a new file gets the usual one.
Status write_flushed(const std::string& path, std::string_view bytes, bool exclusive,
                     std::optional<mode_t> mode) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
    Fd fd(::open(path.c_str(), flags, mode.value_or(0666)));
    if (fd.get() < 0) return os_error(errno);
    // The content still goes in; only its permission stays as the file system made it.
    if (mode && ::fchmod(fd.get(), *mode) != 0) {
        log::warn("data file", path + " keeps other permissions: " + os_error(errno).message);
    }
    return posix::write_synced(fd, bytes);
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::size_t fingerprint(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}

// Keeps `bytes` beside `path` under a name no file has yet: "<stem>.<tag>-<time>[-n].json".
Result<std::string> keep_copy(const std::string& path, std::string_view tag, std::string_view bytes,
                              std::optional<mode_t> mode) {
    const auto stem = path.substr(0, path.size() - std::string_view(".json").size());
    return posix::claim_aside_name(stem, tag, ".json", [&](const std::string& copy) {
        return write_flushed(copy, bytes, /*exclusive=*/true, mode);
    });
}

// The file a write replaces: the path itself, or the file a link there leads to, so that the link
// stays and its target gets the content. That file must pass the same checks as a data path.
Result<std::string> file_behind(const std::string& path) {
    auto behind = posix::file_behind_link(path);
    if (!behind || behind.value() == path) return behind;
    auto valid = validateDataPath(behind.value());
    if (!valid)
        return fail("The link " + path + " leads to " + behind.value() + ": " + valid.error());
    return valid;
}

}  // namespace

Result<std::string> validateDataPath(std::string_view path) {
    if (!path.starts_with('/')) return fail(std::string(kNotAbsolute));
    // The system would end the name at a NUL, so what it opens would not be what was checked.
    if (path.find('\0') != std::string_view::npos) return fail(std::string(kNulByte));
    std::string_view last;
    for (std::size_t start = 1; start <= path.size();) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const auto component = path.substr(start, end - start);
        if (component == "..") return fail(std::string(kParentReference));
        // A path ending in "/" names a folder: its last component is empty, so it has no extension.
        last = component;
        start = end + 1;
    }
    // A name that only starts with a dot has no extension.
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || last.substr(dot + 1) != "json") {
        return fail(std::string(kNotJson));
    }
    return std::string(path);
}

Result<std::string> DataFiles::keep_aside(std::string_view path) {
    auto valid = validateDataPath(path);
    if (!valid) return Error{valid.error()};
    auto resolved = file_behind(valid.value());
    if (!resolved) return Error{resolved.error()};
    const auto& target = resolved.value();
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) return os_error(errno);
    auto bytes = posix::read_regular(target);
    if (!bytes) return Error{bytes.error()};
    auto kept = keep_copy(target, "corrupt", bytes.value(), info.st_mode & 0777);
    // Safe now: the write that follows may replace it.
    if (kept) known_[valid.value()].seen = fingerprint(bytes.value());
    return kept;
}

std::string tempPathFor(std::string_view path) {
    return std::string(path) + ".tmp";
}

Result<std::string> DataFiles::read(std::string_view path) {
    auto valid = validateDataPath(path);
    if (!valid) return Error{valid.error()};
    auto bytes = posix::read_regular(valid.value());
    if (!bytes) return bytes;
    // A byte order mark is content like any other and stays.
    if (!utf8::is_valid(bytes.value())) return fail(std::string(kNotUtf8));
    // The page would parse it and write it back; refused here, before anything deep reaches it.
    if (json_input::measure(bytes.value()).depth > json_input::kMaxDepth) {
        return fail(json_input::too_deep_error());
    }
    known_[valid.value()].seen = fingerprint(bytes.value());
    return bytes;
}

Result<std::string> DataFiles::copy_once(Known& known, const std::string& target,
                                         std::string_view tag, std::string_view bytes,
                                         std::optional<mode_t> mode) {
    const auto print = fingerprint(bytes);
    if (const auto made = known.copies.find(print); made != known.copies.end()) {
        return made->second;
    }
    auto copy = keep_copy(target, tag, bytes, mode);
    if (copy) known.copies[print] = copy.value();
    return copy;
}

Result<std::optional<std::string>> DataFiles::write(std::string_view path,
                                                    std::string_view content) {
    auto valid = validateDataPath(path);
    if (!valid) return Error{valid.error()};
    auto resolved = file_behind(valid.value());
    if (!resolved) return Error{resolved.error()};
    const auto& target = resolved.value();
    auto& known = known_[valid.value()];

    // A replaced file keeps its permissions.
    std::optional<mode_t> mode;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        mode = info.st_mode & 0777;
        auto current = posix::read_regular(target);
        if (!current) return Error{current.error()};
        const auto now = fingerprint(current.value());
        if (known.seen && *known.seen != now) {
            // Another program replaced what this one knew: its version stays and is loaded,
            // ours goes beside it, so that neither is lost.
            auto ours = copy_once(known, target, "conflict-kestro", content, mode);
            if (!ours) return Error{ours.error()};
            log::warn("data file", target +
                                       " was changed outside Kestro; Kestro's version is kept in " +
                                       ours.value());
            return std::optional<std::string>(ours.value());
        }
        if (!known.seen) {
            // Nothing here was made from it: it is kept, then replaced.
            auto theirs = copy_once(known, target, "conflict", current.value(), mode);
            if (!theirs) return Error{theirs.error()};
            log::warn("data file", target + " held content Kestro had not read; it is kept in " +
                                       theirs.value());
            known.seen = now;
        }
    }

    const auto temporary = tempPathFor(target);
    if (auto written = write_flushed(temporary, content, /*exclusive=*/false, mode); !written) {
        return Error{written.error()};
    }
    if (auto renamed = posix::rename_durably(temporary, target, folder_of(target)); !renamed) {
        // The temporary file may have been renamed with only the folder's flush failing.
        ::unlink(temporary.c_str());
        return Error{renamed.error()};
    }
    known.seen = fingerprint(content);
    known.written = std::string(content);
    return std::optional<std::string>();
}

void DataFiles::keep_replaced_writes() {
    for (auto& [path, known] : known_) {
        if (known.written.empty()) continue;
        auto resolved = file_behind(path);
        const auto target = resolved ? resolved.value() : path;
        auto current = posix::read_regular(target);
        if (current && fingerprint(current.value()) == fingerprint(known.written)) continue;
        auto ours = copy_once(known, target, "conflict-kestro", known.written, std::nullopt);
        if (ours) {
            log::warn("data file", target + " was replaced outside Kestro since its last save; " +
                                       "Kestro's version is kept in " + ours.value());
        } else {
            log::error("data file", "Kestro's last version of " + target +
                                        " could not be kept: " + ours.error());
        }
    }
}

}  // namespace kestro::data_file
