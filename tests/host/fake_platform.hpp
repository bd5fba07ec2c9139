#pragma once
// In-memory stand-ins for the platform seam. Each fake records the calls it receives, in order, and
// can be told to make any of them fail.
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/host.hpp"
#include "platform/platform.hpp"

namespace kestro::fake {

// Names the calls that fail; `failing` holds call names such as "show" or "is_visible".
struct FailSwitch {
    std::set<std::string> failing;

    bool fails(const std::string& call) const { return failing.count(call) != 0; }
};

class Window : public platform::Window, public FailSwitch {
  public:
    std::vector<std::string> calls;
    bool visible = false;
    bool minimized = false;
    bool maximized = false;
    bool focused = false;
    bool always_on_top = true;
    bool skip_taskbar = true;
    int x = 0;
    int y = 0;

    Status show() override {
        return change("show", [&] { visible = true; });
    }
    Status hide() override {
        return change("hide", [&] {
            visible = false;
            focused = false;
        });
    }
    Status unminimize() override {
        return change("unminimize", [&] { minimized = false; });
    }
    Status maximize() override {
        return change("maximize", [&] { maximized = true; });
    }
    Status focus() override {
        return change("focus", [&] {
            if (visible && !minimized) focused = true;
        });
    }
    Result<bool> is_visible() override { return query("is_visible", visible); }
    Result<bool> has_focus() override { return query("has_focus", focused); }
    Status set_always_on_top(bool on) override {
        return change(on ? "set_always_on_top(true)" : "set_always_on_top(false)",
                      [&] { always_on_top = on; });
    }
    Status set_skip_taskbar(bool skip) override {
        return change(skip ? "set_skip_taskbar(true)" : "set_skip_taskbar(false)",
                      [&] { skip_taskbar = skip; });
    }
    Status move_to(int to_x, int to_y) override {
        return change("move_to(" + std::to_string(to_x) + "," + std::to_string(to_y) + ")", [&] {
            maximized = false;
            x = to_x;
            y = to_y;
        });
    }

  private:
    // A failing change is recorded as requested but leaves the state as it was. The switch is
    // keyed by the bare call name ("move_to", "set_always_on_top").
    template <class Apply>
    Status change(const std::string& call, Apply apply) {
        calls.push_back(call);
        const auto name = call.substr(0, call.find('('));
        if (fails(name)) return fail(name + " failed");
        apply();
        return ok();
    }
    Result<bool> query(const std::string& call, bool answer) {
        calls.push_back(call);
        if (fails(call)) return fail(call + " failed");
        return answer;
    }
};

class Desktop : public platform::Desktop, public FailSwitch {
  public:
    Window window;
    bool has_window = true;
    std::vector<platform::MonitorInfo> monitor_list{{"HDMI-1", 0, 0, 1920, 1080}};
    std::string host_name = "workstation";
    std::vector<std::string> labels_asked;

    platform::Window* find_window(std::string_view label) override {
        labels_asked.emplace_back(label);
        return has_window && label == "main" ? &window : nullptr;
    }
    Result<std::vector<platform::MonitorInfo>> monitors() override {
        if (fails("monitors")) return fail("monitors failed");
        return monitor_list;
    }
    Result<std::string> hostname() override {
        if (fails("hostname")) return fail("hostname failed");
        return host_name;
    }
};

class PageChannel : public platform::PageChannel {
  public:
    std::vector<std::pair<std::string, nlohmann::json>> events;

    void emit(std::string_view event, const nlohmann::json& payload) override {
        events.emplace_back(std::string(event), payload);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& [name, payload] : events) out.push_back(name);
        return out;
    }
};

// Holds at most one combination, like the real service. `taken` are combinations another program
// holds; "register" and "unregister_all" in `failing` make every such call fail.
class GlobalShortcuts : public platform::GlobalShortcuts, public FailSwitch {
  public:
    std::vector<std::string> calls;
    std::string registered;  // empty when none
    std::set<std::string> taken;

    Status register_shortcut(std::string_view accelerator) override {
        const std::string text(accelerator);
        calls.push_back("register " + text);
        if (fails("register")) return fail("register failed");
        if (taken.count(text)) return fail(text + " is taken");
        registered = text;
        return ok();
    }
    std::string desktop_trigger() override { return trigger; }
    std::string trigger;
    Status unregister_all() override {
        calls.push_back("unregister_all");
        if (fails("unregister_all")) return fail("unregister_all failed");
        registered.clear();
        return ok();
    }
};

class Tray : public platform::Tray, public FailSwitch {
  public:
    std::optional<platform::TrayDefinition> built;

    Status build(platform::TrayDefinition definition) override {
        if (fails("build")) return fail("build failed");
        built = std::move(definition);
        return ok();
    }
};

// Timers don't run by themselves: a test advances the clock with `advance`.
class Engine : public platform::Engine {
  public:
    std::vector<int> exits;
    int restarts = 0;
    std::chrono::milliseconds now{0};

    // The host never runs the loop itself: main does.
    int run() override { return exits.empty() ? 0 : exits.back(); }
    void quit(int code) override { exits.push_back(code); }
    void restart() override { ++restarts; }
    // Runs at once: the host's tests have no second thread.
    void dispatch(std::function<void()> task) override { task(); }
    void after(std::chrono::milliseconds delay, std::function<void()> task) override {
        timers_.emplace(now + delay, std::move(task));
    }
    // Moves the clock forward, running every timer that falls due, in order.
    void advance(std::chrono::milliseconds by) {
        const auto until = now + by;
        while (!timers_.empty() && timers_.begin()->first <= until) {
            auto node = timers_.extract(timers_.begin());
            now = node.key();
            node.mapped()();
        }
        now = until;
    }
    std::size_t pending_timers() const { return timers_.size(); }

  private:
    std::multimap<std::chrono::milliseconds, std::function<void()>> timers_;
};

class LinkOpener : public platform::LinkOpener, public FailSwitch {
  public:
    std::vector<std::string> opened;

    Status open(std::string_view uri) override {
        if (fails("open")) return fail("open failed");
        opened.emplace_back(uri);
        return ok();
    }
};

// Holds each dialog open until the test answers it with `close`.
class FileDialogs : public platform::FileDialogs {
  public:
    std::vector<platform::SaveDialogRequest> requests;

    void save(platform::SaveDialogRequest request, platform::SaveDialogDone done) override {
        requests.push_back(std::move(request));
        pending_.push_back(std::move(done));
    }
    bool open() const { return !pending_.empty(); }
    // Closes the oldest open dialog with the user's choice (or the dialog's failure).
    void close(Result<std::optional<std::string>> chosen) {
        auto done = std::move(pending_.front());
        pending_.erase(pending_.begin());
        done(std::move(chosen));
    }

  private:
    std::vector<platform::SaveDialogDone> pending_;
};

// One of each, wired into the host's services.
struct Platform {
    Desktop desktop;
    PageChannel page;
    GlobalShortcuts shortcuts;
    Tray tray;
    Engine engine;
    LinkOpener links;
    FileDialogs dialogs;

    Services services() { return {desktop, page, shortcuts, tray, engine, links, dialogs}; }
};

}  // namespace kestro::fake
