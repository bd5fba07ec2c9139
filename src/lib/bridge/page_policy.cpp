/*
 * Decides by URI prefix what the page may load, open outside or request, without keeping any
 * state.
 */
#include "lib/bridge/page_policy.hpp"

#include "lib/config.hpp"

namespace kestro::page_policy {

bool own_uri(std::string_view uri) {
    return uri.starts_with(config::kOrigin) && uri.size() > config::kOrigin.size() &&
           uri[config::kOrigin.size()] == '/';
}

bool openable_link(std::string_view uri) {
    return uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:");
}

Navigation decide(const NavigationRequest& request) {
    if (!request.new_window && own_uri(request.uri)) return Navigation::Show;
    if (request.user_gesture && openable_link(request.uri)) return Navigation::OpenOutside;
    return Navigation::Ignore;
}

bool serves_scheme_request(std::string_view uri, std::optional<std::string_view> origin) {
    return own_uri(uri) && (!origin || *origin == config::kOrigin);
}

}  // namespace kestro::page_policy
