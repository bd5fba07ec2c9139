/*
 * Keeps a JSON object in memory for each store file and writes it back as a whole on request.
 * Opening loads the file, and the outcome stays in `load_`: a missing file gives an empty store, a
 * damaged one is moved away first, and an unreadable one blocks saving. Changes touch only `data_`
 * until `save` is called. `KvStores` opens each file name once and hands out the same store
 * afterwards.
 */
#include "lib/store/kv_store.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "lib/store/json_input.hpp"
#include "lib/store/posix_file.hpp"

namespace kestro {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using posix::os_error;

// Moves a damaged file to a name no earlier damaged copy holds.
Result<fs::path> set_aside(const fs::path& path) {
    auto aside =
        posix::claim_aside_name(path.string(), "corrupt", "", [&](const std::string& name) {
            struct stat info {};
            // A rename silently replaces an existing file, so a name in use is refused first.
            // lstat also sees a link whose target is gone.
            if (::lstat(name.c_str(), &info) == 0) return Status(os_error(EEXIST));
            if (::rename(path.c_str(), name.c_str()) != 0) return Status(os_error(errno));
            return ok();
        });
    if (!aside) return Error{aside.error()};
    return fs::path(aside.value());
}

StoreLoad unreadable(const fs::path& path, std::string error) {
    return {StoreLoad::Kind::Unreadable, path, std::move(error)};
}

// Reads the store's object into `data`; damaged content is set aside and read as empty.
StoreLoad load_object(const fs::path& path, json& data) {
    data = json::object();
    auto text = posix::read_regular(path);
    if (!text) {
        // An `Error` carries only text, so a missing file is recognised by the system's wording
        // for ENOENT. It is a normal start, not a failure.
        if (text.error() == os_error(ENOENT).message) return {};
        return unreadable(path, text.error());
    }
    auto parsed = json_input::parse(text.value());
    // The top level must be an object: valid JSON such as `[1]` is treated as damaged as well.
    if (parsed && parsed.value().is_object()) {
        data = std::move(parsed.value());
        return {};
    }
    auto aside = set_aside(path);
    // Starting empty and saving later would destroy the only copy.
    if (!aside) return unreadable(path, "it is damaged and cannot be set aside: " + aside.error());
    return {StoreLoad::Kind::KeptAside, aside.value(), {}};
}

void report(const StoreLoad& load, const fs::path& path, const StoreLog& log) {
    if (!log) return;
    if (load.kind == StoreLoad::Kind::KeptAside) {
        log("The store " + path.string() + " could not be read as a JSON object; it was moved to " +
            load.path.string() + " and the store starts empty");
    } else if (load.kind == StoreLoad::Kind::Unreadable) {
        log("The store " + path.string() + " cannot be read (" + load.error +
            "); the store starts empty and will not be saved over it");
    }
}

// A save's temporary file: "<name>.tmp-" and the six characters mkstemp picks.
bool is_temporary_of(std::string_view entry, std::string_view file_name) {
    // For "a.json" the prefix has 11 characters, so only entries of exactly 17 match; a longer
    // name with the same start is left alone.
    const std::string prefix = std::string(file_name) + ".tmp-";
    return entry.size() == prefix.size() + 6 && entry.starts_with(prefix);
}

}  // namespace

// The name must be a single path component, so that the store stays directly in its folder. The
// explicit length 2 keeps the NUL in the searched set, where a plain literal would end before it.
Status check_store_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos) {
        return fail("Invalid store file name: " + std::string(name));
    }
    return ok();
}

// Only a bad name gives an error here. A damaged or unreadable file still yields a store, which
// starts empty and records what happened in `load_`.
Result<KvStore> KvStore::open(fs::path folder, std::string_view file_name, StoreLog log) {
    if (auto checked = check_store_file_name(file_name); !checked) return Error{checked.error()};
    fs::path path = folder / fs::path(std::string(file_name));
    KvStore store(std::move(folder), std::move(path), std::move(log));
    store.reload();
    posix::remove_stale_temporaries(store.folder_, [file_name](std::string_view entry) {
        return is_temporary_of(entry, file_name);
    });
    return store;
}

// Replaces the content in memory, so unsaved changes are lost. A load that succeeds also lifts the
// block on saving left by an earlier unreadable one.
const StoreLoad& KvStore::reload() {
    load_ = load_object(path_, data_);
    report(load_, path_, log_);
    return load_;
}

const StoreLoad& KvStore::keep_aside() {
    // The content in memory is dropped whether or not the file can be moved; if it cannot, the
    // store becomes unreadable and `save` refuses to replace the file.
    data_ = json::object();
    auto aside = set_aside(path_);
    load_ = aside
                ? StoreLoad{StoreLoad::Kind::KeptAside, aside.value(), {}}
                : unreadable(path_, "it cannot be used and cannot be set aside: " + aside.error());
    report(load_, path_, log_);
    return load_;
}

std::optional<json> KvStore::get(std::string_view key) const {
    auto found = data_.find(key);
    if (found == data_.end()) return std::nullopt;
    return *found;
}

void KvStore::set(std::string_view key, json value) {
    data_[std::string(key)] = std::move(value);
}

bool KvStore::has(std::string_view key) const {
    return data_.contains(key);
}

bool KvStore::remove(std::string_view key) {
    // Erasing by key returns how many members went, 0 or 1, so a missing key gives false.
    return data_.erase(std::string(key)) > 0;
}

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

// The file keeps its old content until the next save.
void KvStore::clear() {
    data_ = json::object();
}

void KvStore::reset() {
    clear();
}

Status KvStore::save() const {
    // Memory does not reflect what the file holds in this state, so writing it out would destroy
    // content that was never loaded. Setting or clearing values does not lift the block.
    if (load_.kind == StoreLoad::Kind::Unreadable) {
        return fail("The store " + path_.string() + " could not be read (" + load_.error +
                    "), so it is not saved over");
    }
    std::string text;
    try {
        // The library throws when a string is not valid UTF-8. Turning the data into text before
        // any folder or file is touched leaves the stored file as it was.
        text = data_.dump(2);
    } catch (const json::exception& error) {
        return fail(error.what());
    }
    if (auto made = posix::make_private_folder(folder_); !made) return made;
    // A link (into a synced folder, say) stays a link: the file it leads to is replaced.
    auto target = posix::file_behind_link(path_.string());
    if (!target) return Error{target.error()};
    const fs::path file = target.value();
    // The folder comes from the resolved file, since a link may lead outside `folder_`.
    return posix::replace_file(file.parent_path(), file, text);
}

Result<KvStore*> KvStores::open(std::string_view file_name) {
    if (auto found = stores_.find(file_name); found != stores_.end()) return found->second.get();
    auto opened = KvStore::open(folder_, file_name, log_);
    if (!opened) return Error{opened.error()};
    // The slot is made only after opening succeeded, so a failed name leaves no null entry and can
    // be tried again. Each store is held by pointer, so addresses handed out earlier stay valid as
    // more stores are added.
    auto& slot = stores_[std::string(file_name)];
    slot = std::make_unique<KvStore>(std::move(opened.value()));
    return slot.get();
}

}  // namespace kestro
