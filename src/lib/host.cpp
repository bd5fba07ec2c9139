#include "host.hpp"

#include <cstdint>
#include <functional>

#include "autostart.hpp"
#include "config.hpp"
#include "log.hpp"
#include "overlay.hpp"
#include "own_commands.hpp"
#include "program.hpp"
#include "store_operations.hpp"

namespace kestro {

namespace {

inline constexpr std::string_view kTrayTooltip = "Kestro \u2013 toggle with your shortcut";

// A component whose start is one function; later work fills in the stand-ins.
class SimpleComponent : public Component {
  public:
    SimpleComponent(std::string_view name, std::function<Status(Host&)> init)
        : name_(name), init_(std::move(init)) {}
    std::string_view name() const override { return name_; }
    Status init(Host& host) override { return init_ ? init_(host) : ok(); }

  private:
    std::string_view name_;
    std::function<Status(Host&)> init_;
};

Handler reply_value(nlohmann::json value) {
    return
        [value = std::move(value)](const nlohmann::json&, const Responder& reply) { reply(value); };
}

// The page's records: a level number (1 trace … 5 error), the message, and where in the page's
// code the call came from, which becomes part of the target.
void write_page_record(const nlohmann::json& args, const Responder& reply) {
    const auto& level = args.at("level");
    const auto number = level.is_number_integer() ? level.get<std::int64_t>() : 0;
    if (number < 1 || number > 5) {
        reply(fail("invalid log level " + level.dump()));
        return;
    }
    std::string target = "webview";
    const auto location = args.find("location");
    if (location != args.end() && !location->get_ref<const std::string&>().empty()) {
        target += ':';
        target += location->get_ref<const std::string&>();
    }
    log::write(static_cast<log::Level>(number), target,
               args.at("message").get_ref<const std::string&>());
    reply(nlohmann::json(nullptr));
}

Status init_logging(Host& host) {
    host.commands().serve(protocol::operation::kLogLog, write_page_record);
    return ok();
}

Status init_autostart(Host& host) {
    auto executable = program::started_executable();
    auto& table = host.commands();
    if (!executable) {
        // Nothing to start at login without knowing what to start; every call says why.
        const std::string why = executable.error();
        for (const auto name :
             {protocol::operation::kAutostartEnable, protocol::operation::kAutostartDisable,
              protocol::operation::kAutostartIsEnabled}) {
            table.serve(name,
                        [why](const nlohmann::json&, const Responder& reply) { reply(fail(why)); });
        }
        return ok();
    }
    const autostart::Entry entry(autostart::default_entry_path(), executable.value());
    table.serve(protocol::operation::kAutostartEnable,
                [entry](const nlohmann::json&, const Responder& reply) {
                    auto done = entry.enable();
                    reply(done ? Reply(nlohmann::json(nullptr)) : Error{done.error()});
                });
    table.serve(protocol::operation::kAutostartDisable,
                [entry](const nlohmann::json&, const Responder& reply) {
                    auto done = entry.disable();
                    reply(done ? Reply(nlohmann::json(nullptr)) : Error{done.error()});
                });
    table.serve(protocol::operation::kAutostartIsEnabled,
                [entry](const nlohmann::json&, const Responder& reply) {
                    auto enabled = entry.is_enabled();
                    reply(enabled ? Reply(enabled.value()) : Error{enabled.error()});
                });
    return ok();
}

bool openable_link(std::string_view uri) {
    return uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:");
}

Status init_link_opener(Host& host) {
    host.commands().serve(protocol::operation::kOpenerOpenUrl,
                          [&host](const nlohmann::json& args, const Responder& reply) {
                              const auto& url = args.at("url").get_ref<const std::string&>();
                              // Only web and mail links: anything else could start a
                              // program or open a file.
                              if (!openable_link(url)) {
                                  reply(fail("Not allowed to open url " + url));
                                  return;
                              }
                              auto opened = host.services().links.open(url);
                              if (!opened) {
                                  reply(Error{opened.error()});
                                  return;
                              }
                              reply(nlohmann::json(nullptr));
                          });
    return ok();
}

}  // namespace

Host::Host(Services services, std::filesystem::path data_folder)
    : services_(services),
      data_folder_(std::move(data_folder)),
      shortcut_(services.shortcuts),
      exit_(services.page, services.process),
      hide_fallback_(services.desktop, services.process) {
    register_own_commands(*this);
    auto& table = commands_;
    // The page's answer to "flush-save" before the program ends.
    table.serve(protocol::operation::kAppFlushed,
                [this](const nlohmann::json&, const Responder& reply) {
                    reply(nlohmann::json(nullptr));
                    exit_.flushed();
                });
    table.serve(protocol::operation::kAppVersion, reply_value(std::string(config::kVersion)));
    table.serve(protocol::operation::kAppName, reply_value(std::string(config::kProductName)));
    table.serve(protocol::operation::kAppIdentifier, reply_value(std::string(config::kIdentifier)));
    // Listeners live in the page; the host sends every event to it.
    table.serve(protocol::operation::kEventListen, reply_value(nullptr));
    table.serve(protocol::operation::kEventUnlisten, reply_value(nullptr));

    // The shell's components, in the order they start.
    components_.push_back(std::make_unique<SimpleComponent>("logging", init_logging));
    components_.push_back(std::make_unique<SimpleComponent>("link opener", init_link_opener));
    components_.push_back(std::make_unique<SimpleComponent>("key-value store", [](Host& host) {
        host.stores_ = std::make_unique<KvStores>(
            host.data_folder_, [](const std::string& line) { log::warn("store", line); });
        register_store_operations(host.commands_, *host.stores_);
        return ok();
    }));
    components_.push_back(std::make_unique<SimpleComponent>("dialogs", nullptr));
    components_.push_back(std::make_unique<SimpleComponent>("updater", nullptr));
    components_.push_back(std::make_unique<SimpleComponent>("single instance", nullptr));
    components_.push_back(std::make_unique<SimpleComponent>("autostart", init_autostart));
    components_.push_back(std::make_unique<SimpleComponent>("global shortcut", nullptr));
}

Host::~Host() = default;

Status Host::init_components() {
    for (auto& component : components_) {
        if (auto started = component->init(*this); !started) {
            return fail(std::string(component->name()) + ": " + started.error());
        }
    }
    return ok();
}

std::vector<std::string_view> Host::component_names() const {
    std::vector<std::string_view> names;
    for (const auto& component : components_) names.push_back(component->name());
    return names;
}

Status Host::setup(const std::function<void(const std::string&)>& report) {
    if (auto registered = shortcut_.change(protocol::kDefaultShortcut); !registered) {
        // Without the shortcut the tray still shows the overlay and the settings can pick another.
        report("could not register the shortcut " + std::string(protocol::kDefaultShortcut) + ": " +
               registered.error());
    }
    platform::TrayDefinition tray{
        std::string(kTrayTooltip),
        {{"show", "Show / Hide"}, {"check_update", "Check for Updates"}, {"quit", "Quit"}},
        [this](const std::string& id) { on_tray_menu(id); },
        "show",
    };
    if (auto built = services_.tray.build(std::move(tray)); !built) {
        return fail("could not build the tray icon: " + built.error());
    }
    return ok();
}

void Host::toggle() {
    if (overlay::toggle_overlay(services_.desktop, auto_dismiss_, services_.page)) {
        hide_fallback_.requested();
    } else {
        hide_fallback_.settled();
    }
}

void Host::on_shortcut(bool pressed) {
    if (pressed) toggle();
}

void Host::on_second_instance() {
    toggle();
}

void Host::on_tray_menu(std::string_view id) {
    if (id == "show") {
        toggle();
    } else if (id == "check_update") {
        services_.page.emit(protocol::event::kCheckForUpdate, nullptr);
    } else if (id == "quit") {
        exit_.request([this] { services_.process.exit(0); });
    }
}

void Host::on_close_request() {
    exit_.request([this] { services_.process.exit(0); });
}

}  // namespace kestro
