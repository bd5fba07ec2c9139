#pragma once
// store/: key-value stores, the data file, recovery, durable writes, JSON from outside.

// Key-value stores: one JSON object per file in the program's data folder ("settings.json",
// "board.json"). Writes are crash-safe; a damaged file is kept aside, never overwritten.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/result.hpp"

namespace kestro {

// Receives one line about an event worth a log record (a damaged file set aside).
using StoreLog = std::function<void(const std::string& message)>;

// Refuses anything but a plain file name, so outside input cannot pick a path.
Status check_store_file_name(std::string_view name);

// What reading a store's file found.
struct StoreLoad {
    enum class Kind {
        Loaded,      // read, or missing: an empty store
        KeptAside,   // damaged; renamed to `path`, the store starts empty
        Unreadable,  // cannot be read at all (`error`); the store starts empty and never saves
    };
    Kind kind = Kind::Loaded;
    std::filesystem::path path;
    std::string error;
};

class KvStore {
  public:
    // Reads `folder`/`file_name`. A missing file is an empty store; a file that is not a JSON
    // object (or nests too deeply) is renamed to "<name>.corrupt-<UTC time>" and the store starts
    // empty; a file that cannot be read starts an empty store that refuses to save over it. Both
    // are reported to `log`. Temporary files of earlier saves whose writer is gone are removed.
    // Fails only for a name that is not a plain file name.
    static Result<KvStore> open(std::filesystem::path folder, std::string_view file_name,
                                StoreLog log);

    std::optional<nlohmann::json> get(std::string_view key) const;
    void set(std::string_view key, nlohmann::json value);
    bool has(std::string_view key) const;
    // True when the key was there.
    bool remove(std::string_view key);
    std::vector<std::string> keys() const;
    std::vector<nlohmann::json> values() const;
    std::vector<std::pair<std::string, nlohmann::json>> entries() const;
    std::size_t length() const;
    void clear();
    // A store has no defaults of its own, so resetting empties it.
    void reset();
    // Reads the file again, replacing every value held in memory, as `open` does.
    const StoreLoad& reload();
    // Moves the file aside as `open` does with a damaged one, for content that is JSON but not
    // what the store's user keeps there, and empties the store. When it cannot be moved, the
    // store refuses to save over it.
    const StoreLoad& keep_aside();
    // What the last read of the file found.
    const StoreLoad& last_load() const { return load_; }

    // Replaces the file with the whole object: a temporary file beside it, flushed, renamed over
    // it, and the folder flushed, so the file is always either the old or the new content. A
    // symbolic link stays: the file it leads to is replaced, beside that file.
    // Refused while the file could not be read, so that whatever it holds stays.
    Status save() const;

    const std::filesystem::path& path() const { return path_; }

  private:
    KvStore(std::filesystem::path folder, std::filesystem::path path, StoreLog log)
        : folder_(std::move(folder)), path_(std::move(path)), log_(std::move(log)) {}

    std::filesystem::path folder_;
    std::filesystem::path path_;
    StoreLog log_;
    StoreLoad load_;
    nlohmann::json data_ = nlohmann::json::object();
};

// The open stores by file name, for the command bridge. Free of any toolkit.
class KvStores {
  public:
    KvStores(std::filesystem::path data_folder, StoreLog log)
        : folder_(std::move(data_folder)), log_(std::move(log)) {}

    // The store kept in `file_name`, loaded on first use.
    Result<KvStore*> open(std::string_view file_name);

  private:
    std::filesystem::path folder_;
    StoreLog log_;
    std::map<std::string, std::unique_ptr<KvStore>, std::less<>> stores_;
};

}  // namespace kestro
