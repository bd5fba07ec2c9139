#pragma once
// The page's "save as" question: its arguments checked and turned into a dialog request, the
// overlay given the focus back once the dialog has closed.
#include <filesystem>
#include <nlohmann/json.hpp>

#include "lib/bridge/commands.hpp"
#include "platform/platform.hpp"

namespace kestro::save_dialog {

// Reads `defaultPath` and `filters`, both optional. A bare file name, or none, starts in `home`;
// a relative path with folders is taken below `home`; a path ending in "/" names only the folder.
Result<platform::SaveDialogRequest> request_from(const nlohmann::json& args,
                                                 const std::filesystem::path& home);

// Registers "dialog|save". One dialog at a time: a second call while one is open is refused.
void register_operation(CommandTable& table, platform::FileDialogs& dialogs,
                        platform::Desktop& desktop, std::filesystem::path home);

}  // namespace kestro::save_dialog
