/*
 * Connects the page's operations, the tray, the shortcut and the end of the program. The
 * constructor fills the command table, use_updater() adds the update operations, and setup()
 * registers the default shortcut and builds the tray. After that, shortcut presses, second starts
 * and tray choices come in through the on_ methods and end in toggle(), an event to the page, or
 * end_after_saving(). Handlers and callbacks capture the host by pointer or reference, so it must
 * stay at one address and outlive them.
 */
#include "lib/host.hpp"

#include <cstdint>
#include <cstdlib>
#include <functional>

#include "lib/bridge/own_commands.hpp"
#include "lib/bridge/page_policy.hpp"
#include "lib/config.hpp"
#include "lib/desktop/autostart.hpp"
#include "lib/desktop/font_families.hpp"
#include "lib/desktop/save_dialog.hpp"
#include "lib/instance/program.hpp"
#include "lib/log.hpp"
#include "lib/overlay/overlay.hpp"
#include "lib/store/store_operations.hpp"
#include "lib/update/update_operations.hpp"

namespace kestro {

namespace {

inline constexpr std::string_view kTrayTooltip = "Kestro \u2013 toggle with your shortcut";

// The value is fixed at registration and each call gets the same reply, whatever its arguments.
Handler reply_value(nlohmann::json value) {
    return
        [value = std::move(value)](const nlohmann::json&, const Responder& reply) { reply(value); };
}

// The page's records: a level number (1 trace … 5 error), the message, and where in the page's
// code the call came from, which becomes part of the target.
void write_page_record(const nlohmann::json& args, const Responder& reply) {
    const auto& level = args.at("level");
    // Anything but an integer becomes 0 and is refused by the range check, so 2.0 is as invalid as
    // 9. The check must come before the cast to log::Level further down.
    const auto number = level.is_number_integer() ? level.get<std::int64_t>() : 0;
    if (number < 1 || number > 5) {
        reply(fail("invalid log level " + level.dump()));
        return;
    }
    std::string target = "webview";
    const auto location = args.find("location");
    // A location of "main.js:10" gives the target "webview:main.js:10"; a missing or empty one
    // leaves plain "webview".
    if (location != args.end() && !location->get_ref<const std::string&>().empty()) {
        target += ':';
        target += location->get_ref<const std::string&>();
    }
    log::write(static_cast<log::Level>(number), target,
               args.at("message").get_ref<const std::string&>());
    reply(nlohmann::json(nullptr));
}

void register_logging(CommandTable& table) {
    table.serve(protocol::operation::kLogLog, write_page_record);
}

void register_autostart(CommandTable& table) {
    // Looked up once, at registration; later calls work with this path or repeat this error.
    auto executable = program::started_executable();
    if (!executable) {
        // Nothing to start at login without knowing what to start; every call says why.
        const std::string why = executable.error();
        for (const auto name :
             {protocol::operation::kAutostartEnable, protocol::operation::kAutostartDisable,
              protocol::operation::kAutostartIsEnabled}) {
            table.serve(name,
                        [why](const nlohmann::json&, const Responder& reply) { reply(fail(why)); });
        }
        return;
    }
    // Each handler below captures its own copy of the entry, so none depends on this local
    // variable.
    const autostart::Entry entry(autostart::default_entry_path(), executable.value(),
                                 autostart::default_link_path());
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
}

void register_link_opener(Host& host) {
    host.commands().serve(protocol::operation::kOpenerOpenUrl,
                          [&host](const nlohmann::json& args, const Responder& reply) {
                              const auto& url = args.at("url").get_ref<const std::string&>();
                              // The policy check comes before the opener sees the address; a
                              // refused one is named in the error.
                              if (!page_policy::openable_link(url)) {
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
}

}  // namespace

Host::Host(Services services, std::filesystem::path data_folder)
    : services_(services),
      stores_(std::move(data_folder), [](const std::string& line) { log::warn("store", line); }),
      shortcut_(services.shortcuts),
      exit_(services.page, services.engine),
      hide_fallback_(services.desktop, services.engine, [this] { resume_shortcut(); }) {
    register_own_commands(*this);
    auto& table = commands_;
    // The page's answers to "flush-save" before the program ends.
    table.serve(protocol::operation::kAppSaving,
                [this](const nlohmann::json&, const Responder& reply) {
                    // The page is answered before exit_ is told, so the answer does not depend on
                    // what exit_ does next.
                    reply(nlohmann::json(nullptr));
                    exit_.saving();
                });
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
    register_logging(table);
    register_link_opener(*this);
    register_store_operations(table, stores_);
    register_autostart(table);
    // An unset or relative HOME is replaced by "/", so the save dialog's start folder is always
    // absolute.
    const char* home = std::getenv("HOME");
    save_dialog::register_operation(table, services_.dialogs, services_.desktop,
                                    home && home[0] == '/' ? home : "/");
    fonts::register_font_operations(table);
}

Host::~Host() = default;

void Host::use_updater(std::unique_ptr<Updater> updater) {
    // The host takes ownership first, then hands the operations a reference to the object it owns.
    // The pointer is dereferenced at once and must not be null.
    updater_ = std::move(updater);
    register_update_operations(commands_, *updater_, services_.page);
}

Status Host::setup(const std::function<void(const std::string&)>& report) {
    // A failure here is only reported and setup goes on, while a tray that cannot be built fails
    // the whole setup.
    if (auto registered = shortcut_.change(protocol::kDefaultShortcut); !registered) {
        // Without the shortcut the tray still shows the overlay and the settings can pick another.
        report("could not register the shortcut " + std::string(protocol::kDefaultShortcut) + ": " +
               registered.error());
    }
    // The menu ids must match the ones on_tray_menu() compares with; an id it does not know does
    // nothing.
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
    // The result decides what hide_fallback_ hears: requested() on true, settled() on false. One
    // of the two follows each toggle, so a new way to show or hide the overlay should go through
    // here too.
    if (overlay::toggle_overlay(services_.desktop, auto_dismiss_, services_.page)) {
        hide_fallback_.requested();
    } else {
        hide_fallback_.settled();
    }
}

// Handed to hide_fallback_ in the constructor as its callback. There is no caller to answer, so a
// failure goes to the log.
void Host::resume_shortcut() {
    if (auto resumed = shortcut_.suspend(false); !resumed) {
        log::warn("shortcut", "the shortcut could not be taken back: " + resumed.error());
    }
}

void Host::on_shortcut(bool pressed) {
    // Releases are ignored; acting on them too would undo each press as soon as the key came up.
    if (pressed) toggle();
}

void Host::on_second_instance() {
    toggle();
}

void Host::on_tray_menu(std::string_view id) {
    if (id == "show") {
        toggle();
    } else if (id == "check_update") {
        // This only sends an event to the page; updater_ is not touched, so the item is harmless
        // before use_updater() has run.
        services_.page.emit(protocol::event::kCheckForUpdate, nullptr);
    } else if (id == "quit") {
        end_after_saving([this] { services_.engine.quit(0); });
    }
}

void Host::on_close_request() {
    // A close request takes the same path as the tray's "quit", so the page gets its chance to
    // save in both cases.
    end_after_saving([this] { services_.engine.quit(0); });
}

void Host::end_after_saving(std::function<void()> end) {
    // The work is handed to exit_, which decides when it runs, so callers must not assume the
    // program has ended when this returns. keep_replaced_writes() has to come before end(), since
    // end() may stop the engine.
    exit_.request([this, end = std::move(end)] {
        data_files_.keep_replaced_writes();
        end();
    });
}

}  // namespace kestro
