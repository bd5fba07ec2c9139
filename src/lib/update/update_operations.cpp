/*
 * Connects the page's two update commands to the Updater. A check answers with an error, null for
 * no update, or a handle whose "rid" the page sends back to install it. Progress travels
 * separately as page events, while the install itself gets one reply at the end. The handlers keep
 * references to updater and page, so both must outlive the table's use of them.
 */
#include "lib/update/update_operations.hpp"

#include <cstdint>

namespace kestro {

namespace {

// The handle as the page receives it; it reads the version and hands the "rid" back to install.
nlohmann::json handle_json(const UpdateHandle& handle, std::string_view running_version) {
    const auto& manifest = handle.manifest;
    // The manifest holds absent texts as empty ones; they go out as null, so the page can tell
    // that there is none.
    return {
        {"rid", handle.id},
        {"version", manifest.version},
        {"currentVersion", std::string(running_version)},
        {"date",
         manifest.pub_date.empty() ? nlohmann::json(nullptr) : nlohmann::json(manifest.pub_date)},
        {"body", manifest.notes.empty() ? nlohmann::json(nullptr) : nlohmann::json(manifest.notes)},
        {"rawJson", manifest.raw}};
}

}  // namespace

void register_update_operations(CommandTable& table, Updater& updater,
                                platform::PageChannel& page) {
    table.serve(protocol::operation::kUpdaterCheck,
                [&updater](const nlohmann::json&, const Responder& reply) {
                    // reply is copied into the callback, which may run after this handler has
                    // returned.
                    updater.check([&updater, reply](Result<std::optional<UpdateHandle>> found) {
                        if (!found) return reply(Error{found.error()});
                        if (!found.value()) return reply(nlohmann::json(nullptr));
                        reply(handle_json(*found.value(), updater.running_version()));
                    });
                });
    table.serve(
        protocol::operation::kUpdaterDownloadAndInstall,
        [&updater, &page](const nlohmann::json& args, const Responder& reply) {
            const auto& rid = args.at("rid");
            // JSON text such as 3 parses as unsigned; -1, 3.5 and "3" do not and are refused here,
            // so the conversion below keeps the value.
            if (!rid.is_number_unsigned()) {
                reply(
                    fail("invalid args `rid` for command `updater|download_and_install`: not "
                         "an update's number"));
                return;
            }
            updater.download_and_install(
                rid.get<std::uint64_t>(),
                [&page](std::uint64_t received, std::uint64_t total) {
                    // The event carries no "rid", so the page cannot tell from it which update is
                    // meant. A total of 0 means the size is unknown.
                    page.emit(protocol::event::kUpdateProgress,
                              {{"received", received}, {"total", total}});
                },
                [reply](Status installed) {
                    // Success has no value to give, so it is null.
                    reply(installed ? Reply(nlohmann::json(nullptr)) : Error{installed.error()});
                });
        });
}

}  // namespace kestro
