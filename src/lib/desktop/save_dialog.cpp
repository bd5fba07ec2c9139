/*
 * Serves the page's save dialog operation. The arguments are checked and turned into a request
 * first, so a malformed call gets an error and no dialog opens. The answer comes later, from the
 * dialog's callback: the chosen path, null when there is none, or the dialog's error. A flag
 * shared by the handler and that callback keeps a second dialog from opening meanwhile.
 */
#include "lib/desktop/save_dialog.hpp"

#include <cctype>
#include <memory>

#include "lib/config.hpp"

namespace kestro::save_dialog {

namespace fs = std::filesystem;

namespace {

// Extensions become the dialog's "*.ext" patterns: nothing that could widen the pattern.
bool plain_extension(const std::string& extension) {
    if (extension.empty() || extension.size() > 32) return false;
    // isalnum needs a value in the unsigned char range, hence the loop variable's type. Characters
    // such as "*", "." and "/" are refused, so "tar.gz" is no valid extension.
    for (const unsigned char c : extension) {
        if (!std::isalnum(c) && c != '_' && c != '-' && c != '+') return false;
    }
    return true;
}

Result<std::vector<platform::FileFilter>> filters_from(const nlohmann::json& args) {
    std::vector<platform::FileFilter> filters;
    const auto found = args.find("filters");
    // A missing list and an explicit null both mean no filters.
    if (found == args.end() || found->is_null()) return filters;
    if (!found->is_array()) return fail("filters must be a list");
    for (const auto& entry : *found) {
        // A non-object entry gets end() for both lookups. The check below tests is_object() first,
        // so neither iterator is dereferenced for it.
        const auto name = entry.is_object() ? entry.find("name") : entry.end();
        const auto extensions = entry.is_object() ? entry.find("extensions") : entry.end();
        if (!entry.is_object() || name == entry.end() || !name->is_string() ||
            extensions == entry.end() || !extensions->is_array()) {
            return fail("a filter needs a name and a list of extensions");
        }
        platform::FileFilter filter{name->get<std::string>(), {}};
        for (const auto& extension : *extensions) {
            // One bad extension refuses the whole call; nothing is dropped silently.
            if (!extension.is_string() || !plain_extension(extension.get<std::string>())) {
                return fail("a filter extension must be letters and digits, e.g. json");
            }
            filter.extensions.push_back(extension.get<std::string>());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

}  // namespace

Result<platform::SaveDialogRequest> request_from(const nlohmann::json& args, const fs::path& home) {
    std::string text;
    if (const auto found = args.find("defaultPath"); found != args.end() && !found->is_null()) {
        if (!found->is_string()) return fail("defaultPath must be text");
        text = found->get<std::string>();
    }
    // JSON text may hold a NUL, and a path passed on as a C string would end there.
    if (text.find('\0') != std::string::npos) return fail("defaultPath must not contain NUL");
    auto filters = filters_from(args);
    if (!filters) return Error{filters.error()};

    platform::SaveDialogRequest request{home.string(), "", std::move(filters.value())};
    // Without a default path the dialog starts in the home folder with no name filled in.
    if (text.empty()) return request;
    const fs::path path(text);
    // Normalising works on the text alone and resolves no links: with home "/home/u",
    // "a/../b.json" becomes "/home/u/b.json".
    const fs::path full = (path.is_absolute() ? path : home / path).lexically_normal();
    if (text.ends_with('/')) {
        // "docs/" gives "/home/u/docs/" here and "/home/u/docs" after the trim; the size check
        // keeps the root "/" whole.
        request.folder = full.string();
        // lexically_normal keeps a trailing separator; the folder is named without it.
        if (request.folder.size() > 1 && request.folder.ends_with('/')) request.folder.pop_back();
        return request;
    }
    // "docs/a.json" splits into folder "/home/u/docs" and name "a.json".
    request.folder = full.parent_path().string();
    request.file_name = full.filename().string();
    return request;
}

void register_operation(CommandTable& table, platform::FileDialogs& dialogs,
                        platform::Desktop& desktop, fs::path home) {
    // Shared because the dialog's callback may run after the handler has returned. The two
    // references captured below are not owned, so both objects must outlive the table's handler.
    auto open = std::make_shared<bool>(false);
    table.serve(
        protocol::operation::kDialogSave, [&dialogs, &desktop, home = std::move(home), open](
                                              const nlohmann::json& args, const Responder& reply) {
            if (*open) {
                reply(fail("a file dialog is already open"));
                return;
            }
            // The flag is still down here, so a refused request does not block the next call.
            auto request = request_from(args, home);
            if (!request) {
                reply(Error{request.error()});
                return;
            }
            *open = true;
            // Only this callback lowers the flag, and it does so before anything else, whether the
            // dialog succeeded or failed.
            dialogs.save(std::move(request.value()),
                         [reply, open, &desktop](Result<std::optional<std::string>> chosen) {
                             *open = false;
                             // The dialog had the focus; the overlay it was shown over takes
                             // it back, so the keyboard works there again at once.
                             if (auto* window = desktop.find_window(config::kWindow.label)) {
                                 (void)window->focus();
                             }
                             if (!chosen) {
                                 reply(Error{chosen.error()});
                                 return;
                             }
                             const auto& path = chosen.value();
                             // An empty optional is no error: the page gets null.
                             reply(path ? nlohmann::json(*path) : nlohmann::json(nullptr));
                         });
        });
}

}  // namespace kestro::save_dialog
