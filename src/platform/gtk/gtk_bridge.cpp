/*
 * Carries JSON both ways between the page in a web view and the host. A page's call arrives in
 * on_script_message, goes to the command table as text together with who is calling, and is
 * answered through a reply object that may outlive the handler. Host events travel the other way,
 * as a small script that emit evaluates in the page. The view decides both where events go and
 * which address a caller is judged by, so with no view a call counts as foreign content.
 */
#include "gtk_bridge.hpp"

#include <memory>
#include <string>

#include "gtk_bridge_script.hpp"
#include "lib/bridge/page_policy.hpp"
#include "lib/config.hpp"

namespace kestro::gtk {

void Bridge::attach(WebKitUserContentManager* content) {
    auto* script = webkit_user_script_new(
        bridge_script(commands_.page_key()).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    const std::string handler(kMessageHandlerName);
    // The name is also spelled out in the script template and forms the signal's detail,
    // "script-message-with-reply-received::kestro": all of them must change together.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(),
                                                                           nullptr);
    g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                     G_CALLBACK(&Bridge::on_script_message), this);
}

void Bridge::emit(std::string_view event, const nlohmann::json& payload) {
    if (!view_) return;
    // Dumped as JSON, the name becomes a quoted and escaped script literal: a"b goes in as "a\"b".
    const auto name = nlohmann::json(std::string(event)).dump(-1, ' ', true);
    const auto script = "window.__KESTRO_HOST__&&window.__KESTRO_HOST__.emit(" + name + "," +
                        payload.dump(-1, ' ', true) + ")";
    webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
}

bool Bridge::own_content() const {
    const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
    return uri && page_policy::own_uri(uri);
}

gboolean Bridge::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                   WebKitScriptMessageReply* reply, gpointer self_ptr) {
    auto* self = static_cast<Bridge*>(self_ptr);
    char* json = jsc_value_to_json(value, 0);
    // A value with no JSON form gives null here and reaches the command table as empty text.
    const std::string text = json ? json : "";
    g_free(json);

    // Keeps the page's reply and its script context alive until the command answers.
    struct Pending {
        Pending(WebKitScriptMessageReply* r, JSCContext* c) : reply(r), context(c) {}
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;
        WebKitScriptMessageReply* reply;
        JSCContext* context;
        ~Pending() {
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        }
    };
    auto pending =
        std::make_shared<Pending>(webkit_script_message_reply_ref(reply),
                                  JSC_CONTEXT(g_object_ref(jsc_value_get_context(value))));
    // The address is read when the call arrives, not when its command answers.
    const Caller caller{std::string(config::kWindow.label), self->own_content()};
    self->commands_.handle_message(text, caller, [pending](EncodedReply result) {
        if (!result.ok()) {
            webkit_script_message_reply_return_error_message(pending->reply,
                                                             result.error().c_str());
            return;
        }
        JSCValue* answer = jsc_value_new_from_json(pending->context, result.value().c_str());
        webkit_script_message_reply_return_value(pending->reply, answer);
        g_object_unref(answer);
    });
    // TRUE tells the engine that the reply is handled here, even if it comes later.
    return TRUE;
}

}  // namespace kestro::gtk
