/*
 * Keeps JSON objects in memory, each backed by one file in a common folder. KvStores hands out one
 * KvStore per file name; opening it loads the file, and the reads and changes that follow work on
 * memory until save writes the whole object back. A missing file counts as an empty store, a
 * damaged one is moved aside first, and a file that cannot be read is an error, so unread data is
 * not mistaken for an empty store.
 */
#include "kv_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix_file.hpp"

namespace kestro {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using posix::Fd;
using posix::os_error;

// The file's bytes, or std::nullopt when it does not exist.
Result<std::optional<std::string>> read_file(const fs::path& path) {
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        // A missing parent folder gives ENOENT as well, so a store opens before its folder exists.
        if (errno == ENOENT) return std::optional<std::string>{};
        return os_error(errno);
    }
    auto text = posix::read_all(fd.get());
    if (!text) return Error{text.error()};
    return std::optional<std::string>{std::move(text.value())};
}

// Creates the folder and any missing parents, private to the user.
Status make_folder(const fs::path& folder) {
    fs::path partial;
    for (const auto& part : folder) {
        partial /= part;
        // Each prefix is tried from the top down: for "/a/b" that is "/", "/a", "/a/b". Folders
        // already there are left with their own mode.
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return os_error(errno);
    }
    // EEXIST is also what mkdir reports for a plain file, so the final path is checked to be a
    // folder.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return os_error(errno);
    if (!S_ISDIR(info.st_mode)) return os_error(ENOTDIR);
    return ok();
}

// Moves a damaged file to a name no earlier damaged copy holds.
Result<fs::path> set_aside(const fs::path& path) {
    const std::string base = path.string() + ".corrupt-" + posix::utc_stamp();
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path aside = attempt == 0 ? base : base + "-" + std::to_string(attempt);
        struct stat info {};
        // rename would silently replace an earlier copy, so a taken name is skipped. Two damaged
        // files within one stamp become ".corrupt-<stamp>" and ".corrupt-<stamp>-1".
        if (::lstat(aside.c_str(), &info) == 0) continue;
        if (::rename(path.c_str(), aside.c_str()) != 0) return os_error(errno);
        return aside;
    }
    return fail("Too many damaged copies of " + path.string());
}

// The store's object as read from its file; damaged content is set aside and read as empty.
Result<json> load_object(const fs::path& path, const StoreLog& log) {
    auto text = read_file(path);
    if (!text) return Error{text.error()};
    if (!text.value()) return json::object();
    // With exceptions off, a parse error yields a discarded value. That is not an object, so it
    // takes the same path as valid JSON of another kind, such as an array; an empty file does too.
    json data = json::parse(*text.value(), nullptr, /*allow_exceptions=*/false);
    if (data.is_object()) return data;
    auto aside = set_aside(path);
    if (!aside) {
        // Starting empty here would let the next save destroy the only copy.
        return fail("Cannot set aside the damaged store " + path.string() + ": " + aside.error());
    }
    if (log) {
        log("The store " + path.string() + " could not be read as a JSON object; it was moved to " +
            aside.value().string() + " and the store starts empty");
    }
    return json::object();
}

}  // namespace

Status check_store_file_name(std::string_view name) {
    // The name must stay a single entry in the store folder. The explicit length 2 makes the NUL
    // part of the searched set.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return fail("Invalid store file name: " + std::string(name));
    }
    return ok();
}

Result<KvStore> KvStore::open(fs::path folder, std::string_view file_name, const StoreLog& log) {
    if (auto checked = check_store_file_name(file_name); !checked) return Error{checked.error()};
    fs::path path = folder / fs::path(std::string(file_name));
    KvStore store(std::move(folder), std::move(path));
    if (auto loaded = store.reload(log); !loaded) return Error{loaded.error()};
    return store;
}

// Replaces the data in memory, dropping unsaved changes. When loading fails, the old data stays as
// it was.
Status KvStore::reload(const StoreLog& log) {
    auto data = load_object(path_, log);
    if (!data) return Error{data.error()};
    data_ = std::move(data.value());
    return ok();
}

std::optional<json> KvStore::get(std::string_view key) const {
    auto found = data_.find(key);
    if (found == data_.end()) return std::nullopt;
    return *found;
}

void KvStore::set(std::string_view key, json value) {
    // Adds the key or replaces its value, in memory until the next save.
    data_[std::string(key)] = std::move(value);
}

bool KvStore::has(std::string_view key) const {
    return data_.contains(key);
}

bool KvStore::remove(std::string_view key) {
    return data_.erase(std::string(key)) > 0;
}

// Keys come in sorted order, not the order of insertion; values and entries follow the same order.
std::vector<std::string> KvStore::keys() const {
    std::vector<std::string> result;
    for (const auto& [key, value] : data_.items()) result.push_back(key);
    return result;
}

std::vector<json> KvStore::values() const {
    std::vector<json> result;
    for (const auto& [key, value] : data_.items()) result.push_back(value);
    return result;
}

std::vector<std::pair<std::string, json>> KvStore::entries() const {
    std::vector<std::pair<std::string, json>> result;
    for (const auto& [key, value] : data_.items()) result.emplace_back(key, value);
    return result;
}

std::size_t KvStore::length() const {
    return data_.size();
}

// Leaves an empty object rather than null, so a save after it writes "{}". The file is unchanged
// until then.
void KvStore::clear() {
    data_ = json::object();
}

void KvStore::reset() {
    clear();
}

// Writes a temporary file and renames it over the store, so a reader finds either the old content
// or the new, not a half-written file.
Status KvStore::save() const {
    std::string text;
    // dump throws on strings that are not valid UTF-8; this happens before the disk is touched, so
    // the stored file is kept.
    try {
        text = data_.dump(2);
    } catch (const json::exception& error) {
        return fail(error.what());
    }
    if (auto made = make_folder(folder_); !made) return made;

    // The temporary file sits in the same folder because rename cannot cross file systems.
    // mkostemp replaces the X's with a unique ending.
    std::string temp = (folder_ / (path_.filename().string() + ".tmp-XXXXXX")).string();
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0) return os_error(errno);
    auto written = posix::write_synced(fd, text);
    if (written && ::rename(temp.c_str(), path_.c_str()) != 0) written = os_error(errno);
    if (!written) {
        ::unlink(temp.c_str());
        return written;
    }
    // Makes the rename itself durable. If this fails, the new content is already in place under
    // the store's name.
    return posix::sync_folder(folder_);
}

// Opening a name again returns the same store, so its users see each other's unsaved changes. The
// pointer is owned here and stays valid as more stores are added.
Result<KvStore*> KvStores::open(std::string_view file_name) {
    if (auto found = stores_.find(file_name); found != stores_.end()) return found->second.get();
    auto opened = KvStore::open(folder_, file_name, log_);
    if (!opened) return Error{opened.error()};
    // The slot is made after a successful open, so a failed one is tried afresh next time.
    auto& slot = stores_[std::string(file_name)];
    slot = std::make_unique<KvStore>(std::move(opened.value()));
    return slot.get();
}

}  // namespace kestro
