/*
 * Finds a newer version on the update host and installs it over the running executable, keeping
 * the slow work off the main loop. A check fetches and parses the manifest, files it in found_
 * under a fresh id and hands that id out; an install looks the id up again, so it needs an earlier
 * successful check by the same object. Results and progress go back through post_. The two workers
 * share found_, next_id_ and installed_version_ under mutex_, which is not held during a transfer.
 */
#include "lib/update/updater.hpp"

#include <memory>
#include <string_view>

#include "lib/text/base64.hpp"
#include "lib/update/minisign.hpp"
#include "lib/update/self_install.hpp"
#include "lib/update/semver.hpp"

namespace kestro {

namespace {

// The Base64 text a configuration or a manifest holds, decoded to the file text it stands for.
Result<std::string> decoded_text(std::string_view text, const std::string& what) {
    auto bytes = base64::decode(text);
    if (!bytes) return fail(what + " is not valid Base64");
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::string signed_release(std::string_view version, std::string_view target) {
    return "kestro " + std::string(version) + " " + std::string(target);
}

// The new thread uses the mutex, condition and queue at once; thread_ is declared last so that
// those are already built.
JobThread::JobThread() : thread_([this] { work(); }) {}

JobThread::~JobThread() {
    {
        // Set under the mutex: otherwise the worker could test its condition, miss the notify and
        // then sleep for good, hanging the join.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void JobThread::enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void JobThread::work() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Tested before the queue is touched, so stopping wins over waiting jobs.
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs unlocked, so that enqueue does not have to wait for a job to finish.
        job();
    }
}

Updater::Updater(UpdaterSettings settings, Post post, Fetch fetch)
    : settings_(std::move(settings)), post_(std::move(post)), fetch_(std::move(fetch)) {}

// Abandons the transfers under way; the job threads then end.
Updater::~Updater() {
    // Requests point at this flag, so it is set before the members go: the job threads are
    // destroyed after this body and join whatever still runs.
    stopping_ = true;
}

void Updater::check(CheckDone done) {
    checks_.enqueue([this, done = std::move(done)] {
        // std::function needs a copyable callable; sharing the result lets it be handed on by
        // move. The posted task itself captures no pointer to the updater.
        auto result = std::make_shared<Result<std::optional<UpdateHandle>>>(run_check());
        post_([done, result] { done(std::move(*result)); });
    });
}

void Updater::download_and_install(std::uint64_t id, Progress progress, InstallDone done) {
    installs_.enqueue([this, id, progress = std::move(progress), done = std::move(done)] {
        std::optional<update_manifest::Manifest> manifest;
        {
            std::lock_guard lock(mutex_);
            if (auto found = found_.find(id); found != found_.end()) manifest = found->second;
        }
        // Progress is handed on at most once per percent, so the main loop is not flooded.
        auto last_percent = std::make_shared<std::uint64_t>(~std::uint64_t{0});
        const Progress throttled = [this, progress, last_percent](std::uint64_t received,
                                                                  std::uint64_t total) {
            if (!progress) return;
            // With 5 of 20 MB received this is 25; with a total of 0 it counts whole MiB instead.
            // The all-ones starting value matches neither, so the first call gets through.
            const auto percent = total ? received * 100 / total : received >> 20;
            if (percent == *last_percent) return;
            *last_percent = percent;
            post_([progress, received, total] { progress(received, total); });
        };
        auto result = std::make_shared<Status>(
            manifest ? run_install(*manifest, throttled)
                     : Status(fail("this update is not known; check for updates again")));
        post_([done, result] { done(std::move(*result)); });
    });
}

https_fetch::Request Updater::request_for(std::string url, std::string what, std::size_t max_bytes,
                                          std::chrono::seconds total_timeout) const {
    https_fetch::Request request;
    request.url = std::move(url);
    request.what = std::move(what);
    request.max_bytes = max_bytes;
    request.connect_timeout = std::chrono::seconds(15);
    request.total_timeout = total_timeout;
    request.ca_file = settings_.ca_file;
    request.cancelled = &stopping_;
    return request;
}

Result<std::optional<UpdateHandle>> Updater::run_check() {
    if (!https_fetch::is_https(settings_.endpoint)) {
        return fail("the configured update endpoint must use a secure protocol (https): " +
                    settings_.endpoint);
    }
    auto body = fetch_(request_for(settings_.endpoint, "the update manifest", kMaxManifestBytes,
                                   std::chrono::seconds(30)));
    if (!body) return Error{body.error()};
    const std::string_view text(reinterpret_cast<const char*>(body.value().data()),
                                body.value().size());
    auto manifest = update_manifest::parse(text, settings_.target);
    if (!manifest) return Error{manifest.error()};
    std::lock_guard lock(mutex_);
    // After an install the process still runs its old version: with 0.30.0 running and 0.31.0
    // installed, the manifest is compared with 0.31.0. The reference may point into
    // installed_version_, hence the lock above.
    const auto& current =
        installed_version_.empty() ? settings_.running_version : installed_version_;
    auto newer = semver::is_newer(manifest.value().version, current);
    if (!newer) return fail("the update manifest's version is invalid: " + newer.error());
    if (!newer.value()) return std::optional<UpdateHandle>();
    const auto id = next_id_++;
    // A repeated check stores the same release again under a new id; earlier ids stay usable.
    found_[id] = manifest.value();
    return std::optional<UpdateHandle>(UpdateHandle{id, std::move(manifest.value())});
}

Status Updater::run_install(const update_manifest::Manifest& manifest, const Progress& progress) {
    if (!https_fetch::is_https(manifest.url)) {
        return fail("the update's download address must use a secure protocol (https): " +
                    manifest.url);
    }
    // Key and signature are read before the download: a broken one need not cost the transfer.
    auto key = decoded_text(settings_.public_key, "the configured update public key");
    if (!key) return Error{key.error()};
    auto signature = decoded_text(manifest.signature, "the update's signature");
    if (!signature) return Error{signature.error()};

    auto request =
        request_for(manifest.url, "the update", kMaxDownloadBytes, std::chrono::seconds(600));
    request.progress = progress;
    auto file = fetch_(request);
    if (!file) return Error{file.error()};

    // The download is held in memory, and the installed program is not touched until the
    // signature, the signed comment and the executable check have all passed.
    auto verified = minisign::verify(key.value(), signature.value(), file.value());
    if (!verified) return fail("the update's signature is not valid: " + verified.error());
    // The signed comment names what was signed, so a validly signed older build cannot be offered
    // under a newer number, nor another target's build.
    const auto expected = signed_release(manifest.version, settings_.target);
    if (verified.value() != expected) {
        return fail("the update's signature is for \"" + verified.value() + "\", not \"" +
                    expected + "\"");
    }
    if (auto checked = self_install::check_executable(file.value()); !checked) return checked;
    auto installed = self_install::replace_executable(settings_.executable, file.value());
    // Recorded only on success, so a failed install does not change what later checks compare
    // against.
    if (installed) {
        std::lock_guard lock(mutex_);
        installed_version_ = manifest.version;
    }
    return installed;
}

}  // namespace kestro
