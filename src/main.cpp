// Kestro's entry point: builds the host from its compiled-in configuration on the desktop's
// backend and runs the event loop.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "lib/bridge/assets.hpp"
#include "lib/config.hpp"
#include "lib/host.hpp"
#include "lib/instance/data_folder_lock.hpp"
#include "lib/log.hpp"
#include "lib/update/self_install.hpp"
#include "lib/update/update_manifest.hpp"
#include "lib/update/updater.hpp"
#include "platform/gtk/gtk_backend.hpp"

namespace {

// Without a console the log is where a failed start can be read.
void report(const std::string& message) {
    kestro::log::error("host", message);
}

std::unique_ptr<kestro::Updater> make_updater(kestro::platform::Engine& engine) {
    namespace config = kestro::config;
    kestro::UpdaterSettings settings{std::string(config::kUpdateEndpoint),
                                     std::string(config::kUpdatePublicKey),
                                     {},
                                     std::string(config::kVersion),
                                     std::string(kestro::update_manifest::running_target()),
                                     {}};
    if (auto executable = kestro::self_install::running_executable(); executable) {
        settings.executable = executable.value();
    }
#if KESTRO_AUTOMATION
    // Tests point the updater at a loopback server of their own; the shipped program has no
    // such door.
    if (const char* endpoint = std::getenv("KESTRO_TEST_UPDATE_ENDPOINT")) {
        settings.endpoint = endpoint;
    }
    if (const char* ca = std::getenv("KESTRO_TEST_UPDATE_CA")) settings.ca_file = ca;
    if (const char* key = std::getenv("KESTRO_TEST_UPDATE_PUBKEY")) settings.public_key = key;
#endif
    return std::make_unique<kestro::Updater>(
        std::move(settings),
        [&engine](std::function<void()> task) { engine.dispatch(std::move(task)); });
}

}  // namespace

int main() {
    // The program reads no arguments of its own.
    kestro::Host* host = nullptr;
    const auto backend = kestro::gtk::make_backend({
        .on_shortcut =
            [&host](bool pressed) {
                if (host) host->on_shortcut(pressed);
            },
        .on_second_instance =
            [&host] {
                if (host) host->on_second_instance();
            },
    });
    const auto folders = backend->folders();
    // The log first, so that what the toolkit says while it loads is kept too.
    const auto log_file = folders.state / kestro::config::kIdentifier / "logs" /
                          (std::string(kestro::config::kProductName) + ".log");
    if (auto opened = kestro::log::open_file(log_file); !opened) {
        kestro::log::warn("log", "no log file at " + log_file.string() + ": " + opened.error());
    }
    const auto data_folder = folders.data / kestro::config::kIdentifier;
    // Held until the process ends; before anything could write the folder.
    const auto lock = kestro::data_folder_lock::take(data_folder);
    if (!lock) {
        report(lock.error());
        return 1;
    }
    if (auto executable = kestro::self_install::running_executable(); executable) {
        kestro::self_install::remove_stale_temporaries(executable.value());
    }
    if (auto started = backend->start(); !started) {
        report("start-up failed: " + started.error());
        return 1;
    }
    kestro::Host app({backend->desktop(), backend->page(), backend->shortcuts(), backend->tray(),
                      backend->engine(), backend->links(), backend->dialogs()},
                     data_folder);
    host = &app;
    app.use_updater(make_updater(backend->engine()));
    const kestro::assets::AssetTable assets(kestro::assets::packaged());
    if (auto created =
            backend->create_window(app.commands(), assets, [&app] { app.on_close_request(); });
        !created) {
        report("start-up failed: " + created.error());
        return 1;
    }
    if (auto set_up = app.setup(report); !set_up) {
        report("start-up failed: " + set_up.error());
        return 1;
    }
    const int code = backend->engine().run();
    // The loop ends once the page's save is done (or its wait is over): the process ends now,
    // without unwinding. Nothing left needs it: the kernel drops the folder lock, the X server the
    // key grab, the bus the tray's names, and the web engine's processes end with their channel.
    // Unwinding would wait for an update check in flight to notice it was abandoned (seconds on a
    // stalled connection; a name lookup runs to its end) and for the toolkit and engine to come
    // down.
    std::fflush(nullptr);
    std::_Exit(code);
}
