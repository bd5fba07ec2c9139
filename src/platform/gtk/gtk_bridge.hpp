#pragma once
// The bridge's transport in a web view: the injected script, the page's calls handed to the
// command table with their replies, and the host's events to the page.
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>
#include <string_view>

#include "lib/bridge/commands.hpp"

namespace kestro::gtk {

class Bridge {
  public:
    explicit Bridge(const CommandTable& commands) : commands_(commands) {}
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;

    // Injects the bridge script into the top frame of pages loaded with `content` and routes
    // their calls to the command table. The bridge must outlive `content`.
    void attach(WebKitUserContentManager* content);
    // The view whose page the calls come from; null once it is gone.
    void set_view(WebKitWebView* view) { view_ = view; }
    // Sends an event to the page; does nothing without a view.
    void emit(std::string_view event, const nlohmann::json& payload);

  private:
    static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer self);
    // The view shows one of the program's own pages.
    bool own_content() const;

    const CommandTable& commands_;
    WebKitWebView* view_ = nullptr;
};

}  // namespace kestro::gtk
