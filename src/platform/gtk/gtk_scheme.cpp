/*
 * Answers the web view's requests for the program's own URIs from memory. on_scheme_request first
 * asks the page policy whether the URI may be served to the asking origin, then looks the path up
 * in the asset table. A refusal and a missing asset take the same way out, a logged warning and a
 * not-found error. A found asset is wrapped in a stream and handed over with its headers.
 */
#include "gtk_scheme.hpp"

#include <libsoup/soup.h>

#include <optional>
#include <string>
#include <string_view>

#include "lib/bridge/page_policy.hpp"
#include "lib/config.hpp"
#include "lib/log.hpp"

namespace kestro::gtk {

namespace {

void on_scheme_request(WebKitURISchemeRequest* request, gpointer assets_ptr) {
    const auto& assets = *static_cast<const assets::AssetTable*>(assets_ptr);
    const char* requested = webkit_uri_scheme_request_get_uri(request);
    const std::string uri = requested ? requested : "";
    // Stays empty when the request has no Origin header, which the policy can tell from an empty
    // value. The view points into the request's headers, so it must not be kept beyond this call.
    std::optional<std::string_view> origin;
    if (auto* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        if (const char* value = soup_message_headers_get_one(headers, "Origin")) origin = value;
    }
    assets::ServeOptions options;
    options.debug = [](const std::string& line) { log::write(log::Level::Debug, "assets", line); };
    auto response =
        page_policy::serves_scheme_request(uri, origin)
            ? assets::serve(assets, webkit_uri_scheme_request_get_path(request), options)
            : Result<assets::Response>(
                  fail("asset not found: " + uri +
                       (origin ? " (asked from " + std::string(*origin) + ")" : std::string())));
    if (!response) {
        log::warn("assets", response.error());
        GError* error =
            g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, response.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    auto& served = response.value();
    // The engine may read the stream after this function returns, so the body moves to the heap
    // and is deleted with the last reference to the bytes. Its data pointer is taken only after
    // the move, because a short string keeps its characters inside the object.
    auto* body = new std::string(std::move(served.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    auto* reply =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_content_type(reply, served.content_type.c_str());
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served.content_type.c_str());
    for (const auto& [name, value] : served.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    // The response takes ownership of the headers, so they are not released here, unlike the three
    // objects below.
    webkit_uri_scheme_response_set_http_headers(reply, headers);
    webkit_uri_scheme_request_finish_with_response(request, reply);
    g_object_unref(reply);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

void serve_own_scheme(WebKitWebContext* context, const assets::AssetTable& assets) {
    const std::string scheme(config::kScheme);
    // The table is passed as a plain pointer with no destroy function, so the context never frees
    // it. The cast only fits the pointer type: the handler reads it as const again.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), &on_scheme_request,
                                           const_cast<assets::AssetTable*>(&assets), nullptr);
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace kestro::gtk
