/*
 * Binds one global shortcut through the desktop's GlobalShortcuts portal and reports its press and
 * release as true and false to a callback. The connect step probes the session bus and the portal
 * and yields null when either is missing. Registering opens a session, binds the shortcut in it
 * and keeps the session's path, which the signal handlers compare with to drop foreign or stale
 * signals. Both steps block on a helper that turns the portal's call-then-signal exchange into one
 * result. When the session is closed from outside or the portal restarts, the remembered
 * accelerator is bound again in a new session.
 */
#include "portal_shortcuts.hpp"

#include <algorithm>
#include <utility>

#include "lib/log.hpp"
#include "lib/overlay/xdg_trigger.hpp"

namespace kestro::gtk {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
// Sent when binding and compared in the bind's results and in each activation signal, so all three
// places must use the same text.
constexpr const char* kShortcutId = "toggle-overlay";
// The desktop may ask the user before it binds; past this the bind counts as failed.
constexpr guint kAnswerSeconds = 60;

// The default response of 2 is neither success (0) nor a cancel by the user (1). Results is an
// owned reference with no destructor behind it: whoever receives the answer must unref it when it
// is not null.
struct Answer {
    bool arrived = false;
    guint32 response = 2;
    GVariant* results = nullptr;
};

// The path of the Request object that answers a call made with `token`, as the portal derives it
// from the caller's unique name.
std::string request_path(GDBusConnection* bus, const std::string& token) {
    // Unique names start with a colon, which the + 1 skips, and dots are not allowed in object
    // paths. So ":1.42" with token "kestro3" gives
    // "/org/freedesktop/portal/desktop/request/1_42/kestro3".
    std::string sender = g_dbus_connection_get_unique_name(bus) + 1;
    std::replace(sender.begin(), sender.end(), '.', '_');
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// Calls a portal method that answers through a Request object, and waits for that answer. Only a
// private context is run meanwhile, so nothing of the program happens in between.
Result<Answer> request(GDBusConnection* bus, const char* method, GVariant* arguments,
                       const std::string& token) {
    // GDBus delivers a subscription's signals to the context that is the thread's default when
    // subscribing, so this one must be pushed before the subscription is made.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    Answer answer;
    // Subscribed before the call, so an answer that comes at once is not missed.
    const guint subscription = g_dbus_connection_signal_subscribe(
        bus, kPortal, "org.freedesktop.portal.Request", "Response",
        request_path(bus, token).c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char*, const char*,
            GVariant* parameters, gpointer data) {
            auto* answer = static_cast<Answer*>(data);
            // A second answer would overwrite the results and leak the first reference. An answer
            // of another type is ignored and the wait goes on.
            if (answer->arrived || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) {
                return;
            }
            answer->arrived = true;
            // The "@a{sv}" hands out a new reference, so the results outlive the signal's
            // parameters.
            g_variant_get(parameters, "(u@a{sv})", &answer->response, &answer->results);
        },
        &answer, nullptr);
    GError* error = nullptr;
    // The reply only says that the request was accepted; the outcome comes in the Response signal.
    // A signal that arrives during this blocking call stays queued in the private context until
    // the loop below runs it.
    GVariant* reply = g_dbus_connection_call_sync(bus, kPortal, kPortalPath, kInterface, method,
                                                  arguments, G_VARIANT_TYPE("(o)"),
                                                  G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    bool timed_out = false;
    if (reply) {
        g_variant_unref(reply);
        // Attached to the private context by hand, because g_timeout_add would use the main
        // context, which is not run here, and the loop would then never time out.
        GSource* timeout = g_timeout_source_new_seconds(kAnswerSeconds);
        g_source_set_callback(
            timeout,
            +[](gpointer flag) -> gboolean {
                *static_cast<bool*>(flag) = true;
                return G_SOURCE_REMOVE;
            },
            &timed_out, nullptr);
        g_source_attach(timeout, context);
        while (!answer.arrived && !timed_out) g_main_context_iteration(context, TRUE);
        g_source_destroy(timeout);
        g_source_unref(timeout);
    }
    // The callback writes to a local variable, so the subscription ends before this function
    // returns, and the context is not run again after it.
    g_dbus_connection_signal_unsubscribe(bus, subscription);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    if (error) {
        std::string why = error->message;
        g_error_free(error);
        return fail("the desktop's shortcut service failed: " + why);
    }
    // No answer means that results is still null, so this return has nothing to free.
    if (!answer.arrived)
        return fail("the desktop did not answer within " + std::to_string(kAnswerSeconds) + " s");
    return answer;
}

// A value of the results as text, whether the portal typed it as a string or an object path.
std::string text_result(GVariant* results, const char* key) {
    GVariant* value = g_variant_lookup_value(results, key, nullptr);
    if (!value) return "";
    // A value of any other type gives an empty text, the same as a missing key. The text is copied
    // because the string belongs to the value released below.
    std::string text = g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
                               g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)
                           ? g_variant_get_string(value, nullptr)
                           : "";
    g_variant_unref(value);
    return text;
}

// The trigger the desktop reports for our shortcut in a bind's results; empty when none.
std::string trigger_description(GVariant* results) {
    GVariant* shortcuts = g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})"));
    if (!shortcuts) return "";
    std::string description;
    GVariantIter iter;
    g_variant_iter_init(&iter, shortcuts);
    const char* id = nullptr;
    GVariant* properties = nullptr;
    // The id is borrowed from the array, while the properties are a new reference in each round
    // and must be released before the next.
    while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
        if (std::string_view(id) == kShortcutId)
            description = text_result(properties, "trigger_description");
        g_variant_unref(properties);
    }
    g_variant_unref(shortcuts);
    return description;
}

}  // namespace

// On success the bus reference passes to the new object, whose destructor releases it; on failure
// it is released here and the caller gets null.
std::unique_ptr<PortalShortcuts> PortalShortcuts::connect(std::function<void(bool)> on_change) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        log::info("shortcut", std::string("no session bus for the desktop's shortcut portal: ") +
                                  error->message);
        g_error_free(error);
        return nullptr;
    }
    // Reading a property is the probe: it fails when no portal runs or can be started, or when the
    // portal lacks this interface. The wait is limited to 10 s.
    GVariant* version = g_dbus_connection_call_sync(
        bus, kPortal, kPortalPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kInterface, "version"), G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE,
        10'000, nullptr, &error);
    if (!version) {
        log::info("shortcut",
                  std::string("the desktop has no GlobalShortcuts portal: ") + error->message);
        g_error_free(error);
        g_object_unref(bus);
        return nullptr;
    }
    // The reply wraps the number in a variant, so there are two references to release. A version
    // of an unexpected type is logged as 0.
    GVariant* number = nullptr;
    g_variant_get(version, "(v)", &number);
    log::info("shortcut",
              "the global shortcut goes through the desktop's GlobalShortcuts portal "
              "(version " +
                  std::to_string(g_variant_is_of_type(number, G_VARIANT_TYPE_UINT32)
                                     ? g_variant_get_uint32(number)
                                     : 0) +
                  ")");
    g_variant_unref(number);
    g_variant_unref(version);
    return std::unique_ptr<PortalShortcuts>(new PortalShortcuts(bus, std::move(on_change)));
}

PortalShortcuts::PortalShortcuts(GDBusConnection* bus, std::function<void(bool)> on_change)
    : bus_(bus), on_change_(std::move(on_change)) {
    // Activated and Deactivated alike; only the portal itself may send them.
    subscription_ =
        g_dbus_connection_signal_subscribe(bus_, kPortal, kInterface, nullptr, kPortalPath, nullptr,
                                           G_DBUS_SIGNAL_FLAGS_NONE, &on_signal, this, nullptr);
    // No object path is given, since the session's path changes with every bind; the callback
    // compares it instead.
    closed_subscription_ = g_dbus_connection_signal_subscribe(
        bus_, kPortal, "org.freedesktop.portal.Session", "Closed", nullptr, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char* path, const char*, const char*, GVariant*,
            gpointer self_ptr) {
            auto* self = static_cast<PortalShortcuts*>(self_ptr);
            if (self->session_.empty() || self->session_ != path) return;
            // Forgotten before binding again, so that close_session does not call Close on a
            // session that no longer exists.
            self->session_.clear();
            self->bind_again("the desktop closed the shortcut session");
        },
        this, nullptr);
    // A portal that restarts has forgotten the session: bind again once it is back.
    watch_ = g_bus_watch_name_on_connection(
        bus_, kPortal, G_BUS_NAME_WATCHER_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, gpointer self_ptr) {
            auto* self = static_cast<PortalShortcuts*>(self_ptr);
            // The watcher also reports a portal that was running from the start. Only a return
            // after a recorded loss binds again, and the exchange resets the flag for the next
            // loss.
            if (!std::exchange(self->portal_gone_, false)) return;
            self->bind_again("the desktop's portal is back");
        },
        +[](GDBusConnection*, const char*, gpointer self_ptr) {
            auto* self = static_cast<PortalShortcuts*>(self_ptr);
            if (self->portal_gone_) return;
            self->portal_gone_ = true;
            // The session is dropped without a Close call, as nobody is there to take it. The
            // accelerator stays, because bind_again needs it.
            self->session_.clear();
            log::warn("shortcut",
                      "the desktop's portal went away; the shortcut is bound again "
                      "once it is back");
        },
        this, nullptr);
}

// The watch and the subscriptions hold a plain pointer to this object and must end with it. The
// bus reference goes last, since closing the session and unsubscribing still use it.
PortalShortcuts::~PortalShortcuts() {
    g_bus_unwatch_name(watch_);
    close_session();
    g_dbus_connection_signal_unsubscribe(bus_, closed_subscription_);
    g_dbus_connection_signal_unsubscribe(bus_, subscription_);
    g_object_unref(bus_);
}

void PortalShortcuts::on_signal(GDBusConnection*, const char*, const char*, const char*,
                                const char* signal, GVariant* parameters, gpointer self_ptr) {
    auto* self = static_cast<PortalShortcuts*>(self_ptr);
    const std::string_view name(signal);
    // The subscription names no member, so other signals of the interface arrive here too. The
    // type check must come before the unpacking, which requires a matching format.
    if ((name != "Activated" && name != "Deactivated") ||
        !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) {
        return;
    }
    const char* session = nullptr;
    const char* id = nullptr;
    // Both strings are borrowed from the parameters and valid only during this call; the timestamp
    // and options are skipped.
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    // Signals of a session closed since are stale.
    if (self->session_.empty() || self->session_ != session ||
        std::string_view(id) != kShortcutId) {
        return;
    }
    self->on_change_(name == "Activated");
}

// The counter gives every request its own token and thus its own Response path, so an answer to an
// earlier request cannot be taken for this one.
Result<std::string> PortalShortcuts::create_session() {
    const std::string token = "kestro" + std::to_string(++requests_);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(token.c_str()));
    auto answer = request(bus_, "CreateSession", g_variant_new("(a{sv})", &options), token);
    if (!answer) return Error{answer.error()};
    GVariant* results = answer.value().results;
    const std::string session =
        answer.value().response == 0 && results ? text_result(results, "session_handle") : "";
    if (results) g_variant_unref(results);
    // The handle is later packed as an object path and used as a call's target, and GLib accepts
    // only well-formed paths there.
    if (session.empty() || !g_variant_is_object_path(session.c_str())) {
        return fail("the desktop did not open a shortcut session");
    }
    return session;
}

void PortalShortcuts::close_session() {
    if (session_.empty()) return;
    // Emptied before the call, so signals of the old session no longer match. A failed Close is
    // only logged, and the session counts as gone either way.
    const std::string session = std::move(session_);
    session_.clear();
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kPortal, session.c_str(), "org.freedesktop.portal.Session", "Close", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply) g_variant_unref(reply);
    if (error) {
        log::warn("shortcut",
                  std::string("the shortcut session could not be closed: ") + error->message);
        g_error_free(error);
    }
}

// The accelerator is translated first, so one that cannot be expressed leaves the present binding
// untouched. Once the old session is closed, a failure leaves no session at all.
Status PortalShortcuts::register_shortcut(std::string_view accelerator) {
    auto trigger = xdg_trigger::from_accelerator(accelerator);
    if (!trigger) return Error{trigger.error()};
    // A session binds once: a new combination needs a new session.
    close_session();
    auto session = create_session();
    if (!session) return Error{session.error()};
    const std::string token = "kestro" + std::to_string(++requests_);
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "description",
                          g_variant_new_string("Show or hide the board"));
    g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                          g_variant_new_string(trigger.value().c_str()));
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    // Adding a builder to another ends the inner one and takes over its contents, so none of these
    // builders needs clearing.
    g_variant_builder_add(&shortcuts, "(sa{sv})", kShortcutId, &properties);
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    // Stored before the bind, so that close_session can end the new session if the bind fails.
    session_ = session.value();
    auto answer = request(
        bus_, "BindShortcuts",
        g_variant_new("(oa(sa{sv})sa{sv})", session_.c_str(), &shortcuts, "", &options), token);
    // Three failures meet here: no answer at all, a cancel by the user (1) and any other refusal.
    // Each closes the session just opened.
    if (!answer || answer.value().response != 0) {
        if (answer && answer.value().results) g_variant_unref(answer.value().results);
        close_session();
        if (!answer) return Error{answer.error()};
        return fail(answer.value().response == 1
                        ? "the shortcut " + std::string(accelerator) +
                              " was not confirmed on the desktop"
                        : "the desktop refused the shortcut " + std::string(accelerator));
    }
    const std::string description =
        answer.value().results ? trigger_description(answer.value().results) : "";
    if (answer.value().results) g_variant_unref(answer.value().results);
    log::info("shortcut", "the desktop bound the shortcut " + std::string(accelerator) + " as " +
                              (description.empty() ? "(not told)" : description));
    accelerator_ = accelerator;
    // Holds text only when the desktop reports a trigger that differs from the one asked for;
    // empty means that it matches or was not told.
    trigger_ = description.empty() || xdg_trigger::describes(trigger.value(), description)
                   ? ""
                   : description;
    return ok();
}

Status PortalShortcuts::unregister_all() {
    close_session();
    // An empty accelerator is what keeps bind_again from reviving the shortcut when the portal
    // returns.
    accelerator_.clear();
    trigger_.clear();
    return ok();
}

// Runs inside a bus callback and blocks it until the session and bind requests are answered or
// time out.
void PortalShortcuts::bind_again(std::string_view why) {
    if (accelerator_.empty()) return;
    // A copy, because register_shortcut takes a view and assigns accelerator_ itself.
    const std::string accelerator = accelerator_;
    if (auto bound = register_shortcut(accelerator); !bound) {
        // Gives up after one failure: later calls return at once until register_shortcut succeeds
        // again.
        accelerator_.clear();
        log::error("shortcut",
                   std::string(why) + "; binding the shortcut again failed: " + bound.error());
        return;
    }
    log::info("shortcut", std::string(why) + "; the shortcut is bound again");
}

}  // namespace kestro::gtk
