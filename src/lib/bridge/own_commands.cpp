/*
 * Binds the program's own commands to the host's services by registering one handler per name in
 * the host's command table. The handlers registered here go through `now`, which replies with what
 * the body returns, except the restart, which takes the responder itself. They hold references to
 * the host and its services, so these must outlive the table. Arguments are read without further
 * tests because `dispatch` has checked them against the protocol table, and an exception thrown by
 * a body becomes an error reply there.
 */
#include "lib/bridge/own_commands.hpp"

#include <memory>

#include "lib/config.hpp"
#include "lib/host.hpp"
#include "lib/log.hpp"
#include "lib/overlay/overlay.hpp"
#include "lib/store/data_file.hpp"
#include "lib/store/recovery.hpp"

namespace kestro {

namespace {

// Most own commands answer at once; this wraps a body that returns its reply.
template <class Body>
Handler now(Body body) {
    // The body runs before `reply` is called, so if it throws, no answer has gone out yet and
    // `dispatch` can still send the error.
    return [body](const nlohmann::json& args, const Responder& reply) { reply(body(args)); };
}

// Success without a result: the page receives JSON `null`, which differs from an error.
Reply null_reply() {
    return nlohmann::json(nullptr);
}

// Always yields an array, empty when the overlay window does not exist, the query fails or a name
// cannot be encoded. The list is all or nothing: one bad name drops the other monitors too.
nlohmann::json monitors_json(platform::Desktop& desktop) {
    auto list = nlohmann::json::array();
    if (!desktop.find_window(config::kWindow.label)) return list;
    const auto monitors = desktop.monitors();
    if (!monitors.ok()) {
        // The page offers no choice then, as with no monitors at all.
        log::warn("overlay", "the monitors could not be listed: " + monitors.error());
        return list;
    }
    for (const auto& m : monitors.value()) {
        // Three key-value pairs in braces become one JSON object, such as
        // `{"name":"DP-1","width":1920,"height":1080}`.
        list.push_back({{"name", m.name}, {"width", m.width}, {"height", m.height}});
    }
    // A list the page could not receive (a name that is not UTF-8) counts as one that could
    // not be read.
    if (!encode_reply(list).ok()) {
        log::warn("overlay", "a monitor name is not UTF-8; the page gets no list");
        return nlohmann::json::array();
    }
    return list;
}

// Returns a reference into `args` without copying, which matters for `content`, where a whole file
// may be passed. It is valid only as long as `args` is, so a handler that works on later must copy
// the text.
const std::string& text_arg(const nlohmann::json& args, const char* key) {
    return args.at(key).get_ref<const std::string&>();
}

}  // namespace

void register_own_commands(Host& host) {
    auto& table = host.commands();
    auto& services = host.services();
    // Lambdas that capture this local reference by reference refer to the desktop object itself,
    // so they stay valid after this function returns.
    auto& desktop = services.desktop;
    // The file commands share what this process knows of each data file.
    auto* files = &host.data_files();

    // The order is fixed: the hide fallback is settled, the overlay hidden, and the shortcut
    // resumed last. The reply follows when all three are done.
    table.serve(protocol::command::kHideWindow, now([&host, &desktop](const nlohmann::json&) {
                    host.hide_fallback().settled();
                    overlay::hide_overlay(desktop);
                    host.resume_shortcut();
                    return null_reply();
                }));
    table.serve(protocol::command::kShowWindow, now([&host, &services](const nlohmann::json&) {
                    host.hide_fallback().settled();
                    overlay::show_overlay(services.desktop, services.page);
                    return null_reply();
                }));
    table.serve(
        protocol::command::kSetAutoDismiss, now([&host, &desktop](const nlohmann::json& args) {
            overlay::set_auto_dismiss(desktop, host.auto_dismiss(), args.at("enabled").get<bool>());
            return null_reply();
        }));
    table.serve(protocol::command::kSetPreferredMonitor,
                now([&desktop](const nlohmann::json& args) {
                    overlay::set_preferred_monitor(desktop, text_arg(args, "name"));
                    return null_reply();
                }));
    table.serve(protocol::command::kGetMonitors,
                now([&desktop](const nlohmann::json&) -> Reply { return monitors_json(desktop); }));
    // The content travels as a JSON string, so a file that is not valid UTF-8 is read here without
    // complaint but reaches the page as an encoding error from `encode_reply`.
    table.serve(protocol::command::kReadDataFile, now([files](const nlohmann::json& args) -> Reply {
                    auto content = files->read(text_arg(args, "path"));
                    if (!content) return Error{content.error()};
                    return nlohmann::json(std::move(content.value()));
                }));
    table.serve(protocol::command::kWriteDataFile,
                now([files](const nlohmann::json& args) -> Reply {
                    auto written = files->write(text_arg(args, "path"), text_arg(args, "content"));
                    if (!written) return Error{written.error()};
                    // This tests whether the inner optional holds something, not whether the write
                    // worked; failure was handled above. The page thus sees three outcomes: an
                    // error, `null` for a write with nothing to report, or an object with
                    // `keptOurs`.
                    if (!written.value()) return null_reply();
                    return nlohmann::json{{"keptOurs", *written.value()}};
                }));
    table.serve(protocol::command::kKeepDataFileAside,
                now([files](const nlohmann::json& args) -> Reply {
                    auto kept = files->keep_aside(text_arg(args, "path"));
                    if (!kept) return Error{kept.error()};
                    return nlohmann::json(std::move(kept.value()));
                }));
    table.serve(protocol::command::kChangeShortcut,
                now([&host](const nlohmann::json& args) -> Reply {
                    // A refused change reaches the page as an error with the shortcut code's own
                    // text; `null` means it was accepted.
                    auto changed = host.shortcut().change(text_arg(args, "newShortcut"));
                    if (!changed) return Error{changed.error()};
                    return null_reply();
                }));
    table.serve(protocol::command::kSuspendShortcut,
                now([&host](const nlohmann::json& args) -> Reply {
                    auto done = host.shortcut().suspend(args.at("suspended").get<bool>());
                    if (!done) return Error{done.error()};
                    return null_reply();
                }));
    table.serve(protocol::command::kGetShortcutTrigger,
                now([&host](const nlohmann::json&) -> Reply {
                    return nlohmann::json(host.shortcut().desktop_trigger());
                }));
    // The process is replaced before it could answer, so the page never sees a reply.
    table.serve(protocol::command::kRestart, [&host](const nlohmann::json&, const Responder&) {
        // The restart is passed on as a callback instead of being called here, which leaves its
        // moment to `end_after_saving`. It captures only the host, so it does not depend on this
        // handler's arguments.
        host.end_after_saving([&host] { host.services().engine.restart(); });
    });
    recovery::register_commands(table, recovery::default_places());
    table.serve(
        protocol::command::kGetHostname, now([&desktop](const nlohmann::json&) -> Reply {
            auto name = desktop.hostname();
            // `ok()` is tested before `value()` is read. A failed or empty lookup gives the fixed
            // name, so the page gets a usable text and no error.
            return nlohmann::json(name.ok() && !name.value().empty() ? name.value() : "Kestro");
        }));
}

}  // namespace kestro
