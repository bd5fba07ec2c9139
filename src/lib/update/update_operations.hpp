#pragma once
// The updater's platform operations for the page: "updater|check" answers with the update found
// (or null) and "updater|download_and_install" installs it by its "rid"; download progress goes
// to the page as the event "update-progress".
#include "lib/bridge/commands.hpp"
#include "lib/update/updater.hpp"
#include "platform/platform.hpp"

namespace kestro {

void register_update_operations(CommandTable& table, Updater& updater, platform::PageChannel& page);

}  // namespace kestro
