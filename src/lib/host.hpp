#pragma once
// The host's start-up and lifecycle: its commands, the shared state, the handlers wired to the
// shortcut, the second start and the tray, and the setup step.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge/commands.hpp"
#include "lib/instance/orderly_exit.hpp"
#include "lib/overlay/auto_dismiss.hpp"
#include "lib/overlay/hide_fallback.hpp"
#include "lib/overlay/toggle_shortcut.hpp"
#include "lib/store/data_file.hpp"
#include "lib/store/kv_store.hpp"
#include "lib/update/updater.hpp"
#include "platform/platform.hpp"

namespace kestro {

struct Services {
    platform::Desktop& desktop;
    platform::PageChannel& page;
    platform::GlobalShortcuts& shortcuts;
    platform::Tray& tray;
    platform::Engine& engine;
    platform::LinkOpener& links;
    platform::FileDialogs& dialogs;
};

class Host {
  public:
    // `data_folder` holds the key-value store files.
    Host(Services services, std::filesystem::path data_folder);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Offers `updater` to the page as the "updater|…" operations; without one, updates are off.
    void use_updater(std::unique_ptr<Updater> updater);

    // Runs once as the event loop starts: the default shortcut, then the tray. A shortcut that
    // cannot be registered is reported and the start goes on; a tray that cannot be built fails it.
    Status setup(const std::function<void(const std::string&)>& report);

    // A global shortcut changed state.
    void on_shortcut(bool pressed);
    // The program was started again while this instance runs.
    void on_second_instance();
    // A tray menu item was chosen; unknown ids do nothing.
    void on_tray_menu(std::string_view id);
    // The overlay window is asked to close: the program ends once the page has saved.
    void on_close_request();
    // Runs `end` once the page has saved (or the wait is over) and every data file this run
    // wrote is checked for an outside replacement. Only the first request counts.
    void end_after_saving(std::function<void()> end);
    void toggle();
    // A recording cut short by a hide must not leave the user without the key that shows the
    // board again.
    void resume_shortcut();

    CommandTable& commands() { return commands_; }
    const CommandTable& commands() const { return commands_; }
    AutoDismissState& auto_dismiss() { return auto_dismiss_; }
    ToggleShortcut& shortcut() { return shortcut_; }
    data_file::DataFiles& data_files() { return data_files_; }
    HideFallback& hide_fallback() { return hide_fallback_; }
    Services& services() { return services_; }

  private:
    Services services_;
    KvStores stores_;
    data_file::DataFiles data_files_;
    AutoDismissState auto_dismiss_;
    ToggleShortcut shortcut_;
    OrderlyExit exit_;
    HideFallback hide_fallback_;
    CommandTable commands_;
    std::unique_ptr<Updater> updater_;
};

}  // namespace kestro
