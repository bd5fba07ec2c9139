#include "data_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>

#include "log.hpp"
#include "posix_file.hpp"

namespace kestro::data_file {

namespace {

using posix::Fd;
using posix::os_error;

// Only regular files: a pipe or device named like a data file would block or never end.
Result<std::string> read_bytes(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return os_error(errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return os_error(errno);
    if (S_ISDIR(info.st_mode)) return os_error(EISDIR);
    if (!S_ISREG(info.st_mode)) return os_error(EINVAL);
    return posix::read_all(fd.get());
}

// Writes `bytes` to a file at `path`, flushed to the disk before it is closed. The file is
// created or emptied (`exclusive`: only created); a symlink there is never followed. `mode`, when
// given, is the permission the file gets, otherwise a new file gets the usual one.
Status write_flushed(const std::string& path, std::string_view bytes, bool exclusive,
                     std::optional<mode_t> mode) {
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (exclusive ? O_EXCL : O_TRUNC);
    Fd fd(::open(path.c_str(), flags, mode.value_or(0666)));
    if (fd.get() < 0) return os_error(errno);
    if (mode) (void)::fchmod(fd.get(), *mode);
    return posix::write_synced(fd, bytes);
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::size_t fingerprint(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes);
}

// Keeps `bytes` beside `path` under a name no file has yet: "<stem>.conflict-<time>[-n].json".
Result<std::string> keep_conflict_copy(const std::string& path, std::string_view bytes,
                                       std::optional<mode_t> mode) {
    const auto stem = path.substr(0, path.size() - std::string_view(".json").size());
    const auto base = stem + ".conflict-" + posix::utc_stamp();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto copy = base + (attempt ? "-" + std::to_string(attempt) : "") + ".json";
        auto written = write_flushed(copy, bytes, /*exclusive=*/true, mode);
        if (written) return copy;
        if (written.error() != os_error(EEXIST).message) return Error{written.error()};
    }
    return os_error(EEXIST);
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
        if (!component.empty()) last = component;
        start = end + 1;
    }
    // A name that only starts with a dot has no extension.
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || last.substr(dot + 1) != "json") {
        return fail(std::string(kNotJson));
    }
    return std::string(path);
}

std::string tempPathFor(std::string_view path) {
    return std::string(path) + ".tmp";
}

bool is_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The lead byte tells the length, its payload bits and the smallest code point that
        // needs that length.
        std::size_t length = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
        } else {
            return false;
        }
        constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        char32_t code = lead & (0x7F >> length);
        if (i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

Result<std::string> DataFiles::read(std::string_view path) {
    auto valid = validateDataPath(path);
    if (!valid) return Error{valid.error()};
    auto bytes = read_bytes(valid.value());
    if (!bytes) return bytes;
    // A byte order mark is content like any other and stays.
    if (!is_utf8(bytes.value())) return fail(std::string(kNotUtf8));
    known_[valid.value()] = fingerprint(bytes.value());
    return bytes;
}

Status DataFiles::write(std::string_view path, std::string_view content) {
    auto valid = validateDataPath(path);
    if (!valid) return Error{valid.error()};
    const auto& target = valid.value();

    // A replaced file keeps its permissions.
    std::optional<mode_t> mode;
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        mode = info.st_mode & 0777;
        auto current = read_bytes(target);
        if (!current) return Error{current.error()};
        const auto known = known_.find(target);
        if (known == known_.end() || known->second != fingerprint(current.value())) {
            auto copy = keep_conflict_copy(target, current.value(), mode);
            if (!copy) return Error{copy.error()};
            log::warn("data file", target + " was changed outside Kestro; its content is kept in " +
                                       copy.value());
        }
    }

    const auto temporary = tempPathFor(target);
    if (auto written = write_flushed(temporary, content, /*exclusive=*/false, mode); !written) {
        return written;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) return os_error(errno);
    // Some file systems refuse to flush a folder; the rename itself has happened, so that is not
    // an error here.
    (void)posix::sync_folder(folder_of(target));
    known_[target] = fingerprint(content);
    return ok();
}

}  // namespace kestro::data_file
