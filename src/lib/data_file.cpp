#include "data_file.hpp"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "json_input.hpp"
#include "log.hpp"
#include "posix_file.hpp"
#include "utf8.hpp"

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
// stays and its target gets the content. The link must lead to an existing regular file whose
// real path (absolute, every link resolved) passes the same checks as a data path.
Result<std::string> file_behind(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) {
        return fail("The link " + path + " leads to no existing file: " + os_error(errno).message);
    }
    auto valid = validateDataPath(real);
    if (!valid) return fail("The link " + path + " leads to " + real + ": " + valid.error());
    if (::stat(real, &info) != 0 || !S_ISREG(info.st_mode)) {
        return fail("The link " + path + " leads to " + real + ", which is not a regular file");
    }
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
    return keep_copy(target, "corrupt", bytes.value(), info.st_mode & 0777);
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
    known_[valid.value()] = fingerprint(bytes.value());
    return bytes;
}

Status DataFiles::write(std::string_view path, std::string_view content) {
    auto valid = validateDataPath(path);
    if (!valid) return Error{valid.error()};
    auto resolved = file_behind(valid.value());
    if (!resolved) return Error{resolved.error()};
    const auto& target = resolved.value();

    // A replaced file keeps its permissions.
    std::optional<mode_t> mode;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        mode = info.st_mode & 0777;
        auto current = posix::read_regular(target);
        if (!current) return Error{current.error()};
        const auto seen = fingerprint(current.value());
        const auto known = known_.find(valid.value());
        if (known == known_.end() || known->second != seen) {
            auto copy = keep_copy(target, "conflict", current.value(), mode);
            if (!copy) return Error{copy.error()};
            log::warn("data file", target + " was changed outside Kestro; its content is kept in " +
                                       copy.value());
            // Kept safe now: a write that fails below and is tried again makes no second copy.
            known_[valid.value()] = seen;
        }
    }

    const auto temporary = tempPathFor(target);
    if (auto written = write_flushed(temporary, content, /*exclusive=*/false, mode); !written) {
        return written;
    }
    if (auto renamed = posix::rename_durably(temporary, target, folder_of(target)); !renamed) {
        return renamed;
    }
    known_[valid.value()] = fingerprint(content);
    return ok();
}

}  // namespace kestro::data_file
