#pragma once
// What the page in the overlay window may reach: which loads it shows, which links go to the
// system, and which requests the program's own URI scheme answers. The web view only asks here.
#include <optional>
#include <string_view>

namespace kestro::page_policy {

// A URI of the program's own content, under its origin.
bool own_uri(std::string_view uri);

// Links handed to the system's handler: web and mail only. Anything else could start a program or
// open a file.
bool openable_link(std::string_view uri);

enum class Navigation {
    Show,         // the window loads it
    Ignore,       // nothing happens
    OpenOutside,  // the window stays; the system's handler opens the link
};

struct NavigationRequest {
    std::string_view uri;
    // Asked to open in a new window (`window.open`, a link with a target).
    bool new_window = false;
    // Started by the user (a click), not by a script on its own.
    bool user_gesture = false;
};

// Nothing but the program's own pages is shown in the window, and it never opens another one;
// links the user clicks go to the system.
Navigation decide(const NavigationRequest& request);

// Whether the URI scheme answers a request for `uri`. `origin` is the Origin header, when the
// request has one: a page of another origin gets nothing.
bool serves_scheme_request(std::string_view uri, std::optional<std::string_view> origin);

}  // namespace kestro::page_policy
