#include "config.hpp"

namespace kestro::config {

namespace {

std::string policy(std::string_view style_nonce) {
    std::string style_src = "style-src 'self' 'unsafe-inline' ";
    style_src += kFontStyleSheetHost;
    if (!style_nonce.empty()) {
        style_src += " 'nonce-";
        style_src += style_nonce;
        style_src += "'";
    }
    std::string text = "default-src 'self'; ";
    text += style_src;
    text += "; font-src ";
    text += kFontFileHost;
    text += "; connect-src 'self' ";
    text += kUpdateHost;
    return text;
}

std::set<std::string, std::less<>> build_grant() {
    // Each area with its granted operations, separated by spaces; everything else is refused.
    static constexpr std::pair<std::string_view, std::string_view> areas[] = {
        {"app",
         "bundle_type flushed identifier name register_listener remove_listener "
         "supports_multiple_windows shell_version version"},
        {"autostart", "disable enable is_enabled"},
        {"dialog", "message open save"},
        {"event", "emit emit_to listen unlisten"},
        // The installed-font list, which the web view cannot give.
        {"font", "families has_family"},
        {"global-shortcut", "is_registered register unregister"},
        {"image", "from_bytes from_path new rgba size"},
        {"log", "log"},
        {"menu",
         "append create_default get insert is_checked is_enabled items new popup prepend remove "
         "remove_at set_accelerator set_as_app_menu set_as_help_menu set_as_window_menu "
         "set_as_windows_menu set_checked set_enabled set_icon set_text text"},
        {"opener", "open_url reveal_item_in_dir"},
        {"path", "basename dirname extname is_absolute join normalize resolve resolve_directory"},
        {"resources", "close"},
        {"store",
         "clear delete entries get get_store has keys length load reload reset save set values"},
        {"tray",
         "get_by_id new remove_by_id set_icon set_icon_as_template set_icon_with_as_template "
         "set_menu set_show_menu_on_left_click set_temp_dir_path set_title set_tooltip "
         "set_visible"},
        {"updater", "check download download_and_install install"},
        {"webview", "get_all_web_views toggle_devtools webview_position webview_size"},
        {"window",
         "activity_name available_monitors current_monitor cursor_position get_all_windows "
         "inner_position inner_size toggle_maximize is_always_on_top is_closable is_decorated "
         "is_enabled is_focused is_fullscreen is_maximizable is_maximized is_minimizable "
         "is_minimized is_resizable is_visible monitor_from_point outer_position outer_size "
         "primary_monitor scale_factor scene_identifier theme title"},
    };
    std::set<std::string, std::less<>> grant;
    for (const auto& [area, operations] : areas) {
        std::size_t start = 0;
        while (start < operations.size()) {
            auto end = operations.find(' ', start);
            if (end == std::string_view::npos) end = operations.size();
            grant.insert(std::string(area) + "|" +
                         std::string(operations.substr(start, end - start)));
            start = end + 1;
        }
    }
    return grant;
}

}  // namespace

std::string content_security_policy() {
    return policy({});
}

std::string content_security_policy(std::string_view style_nonce) {
    return policy(style_nonce);
}

const std::set<std::string, std::less<>>& granted_operations() {
    static const auto grant = build_grant();
    return grant;
}

}  // namespace kestro::config
