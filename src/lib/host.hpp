#pragma once
// The host's start-up and lifecycle: its components in their fixed order, the shared state, the
// handlers wired to the shortcut, the second start and the tray, and the setup step.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "auto_dismiss.hpp"
#include "commands.hpp"
#include "hide_fallback.hpp"
#include "kv_store.hpp"
#include "orderly_exit.hpp"
#include "platform/platform.hpp"
#include "toggle_shortcut.hpp"

namespace kestro {

struct Services {
    platform::Desktop& desktop;
    platform::PageChannel& page;
    platform::GlobalShortcuts& shortcuts;
    platform::Tray& tray;
    platform::Process& process;
    platform::LinkOpener& links;
    platform::FileDialogs& dialogs;
};

class Host;

// A shell component: initialised once, in registration order, when the application is built.
class Component {
  public:
    virtual ~Component() = default;
    virtual std::string_view name() const = 0;
    virtual Status init(Host& host) = 0;
};

class Host {
  public:
    // `data_folder` holds the key-value store files.
    Host(Services services, std::filesystem::path data_folder);
    ~Host();

    // Initialises the components in their order; the first failure stops the start.
    Status init_components();
    std::vector<std::string_view> component_names() const;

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
    void toggle();

    CommandTable& commands() { return commands_; }
    const CommandTable& commands() const { return commands_; }
    AutoDismissState& auto_dismiss() { return auto_dismiss_; }
    ToggleShortcut& shortcut() { return shortcut_; }
    OrderlyExit& orderly_exit() { return exit_; }
    HideFallback& hide_fallback() { return hide_fallback_; }
    Services& services() { return services_; }
    const std::filesystem::path& data_folder() const { return data_folder_; }

  private:
    Services services_;
    std::filesystem::path data_folder_;
    std::unique_ptr<KvStores> stores_;
    AutoDismissState auto_dismiss_;
    ToggleShortcut shortcut_;
    OrderlyExit exit_;
    HideFallback hide_fallback_;
    CommandTable commands_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace kestro
