#pragma once
// update/: manifest, HTTPS fetch, signature, versions, installing the new program.

// The updater: checks the update host for a newer version, then downloads, verifies and installs
// it. Checks and installs each run on a worker thread of their own, so a slow download never holds
// a check; each result is handed back through `post`, which runs it on the main loop.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "lib/result.hpp"
#include "lib/update/https_fetch.hpp"
#include "lib/update/update_manifest.hpp"

namespace kestro {

inline constexpr std::size_t kMaxManifestBytes = 1u << 20;
// Several times the size of the program itself.
inline constexpr std::size_t kMaxDownloadBytes = 256u << 20;

struct UpdaterSettings {
    std::string endpoint;
    // The public key as the configuration holds it: Base64 of the key file's text.
    std::string public_key;
    // Certificate authorities to trust instead of the system's (tests only); empty otherwise.
    std::string ca_file;
    std::string running_version;
    std::string target;
    std::filesystem::path executable;
};

// What a release's signature must hold as its trusted comment: "kestro 0.31.0 linux-x86_64".
std::string signed_release(std::string_view version, std::string_view target);

// Runs jobs one after another on a thread of its own.
class JobThread {
  public:
    JobThread();
    // Lets the running job finish; the jobs still waiting are dropped.
    ~JobThread();
    JobThread(const JobThread&) = delete;
    JobThread& operator=(const JobThread&) = delete;

    void enqueue(std::function<void()> job);

  private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

// What a check that found an update gives: the update's number for the install and its facts.
struct UpdateHandle {
    std::uint64_t id = 0;
    update_manifest::Manifest manifest;
};

class Updater {
  public:
    using Post = std::function<void(std::function<void()>)>;
    using CheckDone = std::function<void(Result<std::optional<UpdateHandle>>)>;
    using InstallDone = std::function<void(Status)>;
    using Progress = std::function<void(std::uint64_t received, std::uint64_t total)>;
    using Fetch = std::function<Result<std::vector<std::uint8_t>>(const https_fetch::Request&)>;

    Updater(UpdaterSettings settings, Post post, Fetch fetch = https_fetch::fetch);
    // Abandons a transfer under way and waits for the worker.
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    const std::string& running_version() const { return settings_.running_version; }

    void check(CheckDone done);
    // Downloads the update a check gave under `id`, verifies it and puts it in place of the
    // running executable. `progress` runs on the main loop too.
    void download_and_install(std::uint64_t id, Progress progress, InstallDone done);

  private:
    Result<std::optional<UpdateHandle>> run_check();
    Status run_install(const update_manifest::Manifest& manifest, const Progress& progress);
    /** A request with the updater's own trust and cancellation, capped at `max_bytes`. */
    https_fetch::Request request_for(std::string url, std::string what, std::size_t max_bytes,
                                     std::chrono::seconds total_timeout) const;

    const UpdaterSettings settings_;
    const Post post_;
    const Fetch fetch_;
    std::mutex mutex_;
    std::map<std::uint64_t, update_manifest::Manifest> found_;  // guarded by mutex_
    std::uint64_t next_id_ = 1;                                 // guarded by mutex_
    // The version put in place of the running program, which runs from the next start.
    std::string installed_version_;  // guarded by mutex_
    std::atomic<bool> stopping_{false};
    // Last, so that they stop first, while everything their jobs use is still there.
    JobThread checks_;
    JobThread installs_;
};

}  // namespace kestro
