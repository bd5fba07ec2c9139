#pragma once
// The narrow seam between the host's own rules and the desktop it runs on. The GTK backend lives in
// platform/gtk; tests drive the host with in-memory fakes of these interfaces.
#include <chrono>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace kestro {
class CommandTable;
namespace assets {
class AssetTable;
}
}  // namespace kestro

namespace kestro::platform {

struct MonitorInfo {
    std::string name;  // as the windowing system reports it, e.g. "HDMI-1"
    int x = 0;         // origin on the virtual screen, physical pixels
    int y = 0;
    int width = 0;  // physical pixels
    int height = 0;
};

// The overlay window. Every operation is a request that may fail on its own.
class Window {
  public:
    virtual ~Window() = default;
    virtual Status show() = 0;
    virtual Status hide() = 0;
    virtual Status unminimize() = 0;
    virtual Status maximize() = 0;
    // Takes the input focus, also from another program.
    virtual Status focus() = 0;
    virtual Result<bool> is_visible() = 0;
    // Asked of the windowing system, not of the toolkit's idea of the focus.
    virtual Result<bool> has_focus() = 0;
    virtual Status set_always_on_top(bool on) = 0;
    virtual Status set_skip_taskbar(bool skip) = 0;
    // Moves the window's origin to a point of the virtual screen, physical pixels.
    virtual Status move_to(int x, int y) = 0;
};

class Desktop {
  public:
    virtual ~Desktop() = default;
    // The window with this label, or nullptr when there is none.
    virtual Window* find_window(std::string_view label) = 0;
    // Monitors in the windowing system's order.
    virtual Result<std::vector<MonitorInfo>> monitors() = 0;
    virtual Result<std::string> hostname() = 0;
};

// Events from the host to the page; never waits for the page.
class PageChannel {
  public:
    virtual ~PageChannel() = default;
    virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
};

// System-wide keyboard shortcuts. The press handler is fixed when the service is made.
class GlobalShortcuts {
  public:
    virtual ~GlobalShortcuts() = default;
    virtual Status register_shortcut(std::string_view accelerator) = 0;
    virtual Status unregister_all() = 0;
    // The key the desktop bound for the registered shortcut, in its own words, when the desktop
    // manages the key and bound another than the one asked for; empty otherwise.
    virtual std::string desktop_trigger() = 0;
};

struct TrayMenuItem {
    std::string id;
    std::string text;
};

struct TrayDefinition {
    std::string tooltip;
    std::vector<TrayMenuItem> menu;
    std::function<void(const std::string& id)> on_menu;
    // The menu item that a click on the icon itself stands for: desktops deliver that click as
    // a choice of this item.
    std::string click_item;
};

class Tray {
  public:
    virtual ~Tray() = default;
    virtual Status build(TrayDefinition definition) = 0;
};

// The main loop everything of the host runs on. Only `dispatch` may be called from other threads.
class Engine {
  public:
    virtual ~Engine() = default;
    // Runs the loop until `quit` or `restart`; returns the program's exit code.
    virtual int run() = 0;
    // Leaves the loop; the program ends with `code`.
    virtual void quit(int code) = 0;
    // An orderly exit, then the same executable started again.
    virtual void restart() = 0;
    // Runs `task` once on the loop, soon. Safe from any thread: the way work done elsewhere
    // reports back.
    virtual void dispatch(std::function<void()> task) = 0;
    // Runs `task` once on the loop after `delay`; never blocks the loop.
    virtual void after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// Opens web and mail links with the system's handler.
class LinkOpener {
  public:
    virtual ~LinkOpener() = default;
    virtual Status open(std::string_view uri) = 0;
};

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot, e.g. "json"
};

struct SaveDialogRequest {
    std::string folder;     // absolute; where the dialog starts
    std::string file_name;  // suggested, may be empty
    std::vector<FileFilter> filters;
};

// The chosen absolute path, or nothing when the user cancelled.
using SaveDialogDone = std::function<void(Result<std::optional<std::string>>)>;

// The desktop's own file dialogs, shown over the overlay window.
class FileDialogs {
  public:
    virtual ~FileDialogs() = default;
    // Returns at once; `done` is called once, on the event loop, when the dialog has closed. It
    // asks before replacing an existing file.
    virtual void save(SaveDialogRequest request, SaveDialogDone done) = 0;
};

// Where the desktop keeps a user's files of each kind (the XDG folders on Linux).
struct UserFolders {
    std::filesystem::path state;  // logs
    std::filesystem::path data;   // the key-value stores
};

// What the system reports to the host, fixed when the backend is made.
struct BackendEvents {
    std::function<void(bool pressed)> on_shortcut;
    // The program was started again while this instance runs.
    std::function<void()> on_second_instance;
};

// One desktop backend: everything above, for the system it runs on. Made by the backend's own
// factory (platform/<name>/); main picks which.
class Backend {
  public:
    virtual ~Backend() = default;
    // Known before anything starts, so that the log can open first.
    virtual UserFolders folders() = 0;
    // Starts the toolkit and the services; fails, saying why, when there is no display to use.
    // The services below exist once it succeeded.
    virtual Status start() = 0;
    // Creates the overlay window, hidden, and loads the UI from `assets` into it; its calls go to
    // `commands`. A request to close the window (Alt+F4) or to end the program (a termination
    // signal) calls `on_close` instead.
    virtual Status create_window(const CommandTable& commands, const assets::AssetTable& assets,
                                 std::function<void()> on_close) = 0;
    virtual Engine& engine() = 0;
    virtual Desktop& desktop() = 0;
    virtual PageChannel& page() = 0;
    virtual GlobalShortcuts& shortcuts() = 0;
    virtual Tray& tray() = 0;
    virtual LinkOpener& links() = 0;
    virtual FileDialogs& dialogs() = 0;
};

}  // namespace kestro::platform
