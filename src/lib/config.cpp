/*
 * Builds the page's content security policy as one string; both public functions go through
 * policy(), and an empty nonce gives the plain form.
 */
#include "lib/config.hpp"

namespace kestro::config {

namespace {

std::string policy(std::string_view style_nonce) {
    std::string style_src = "style-src 'self' 'unsafe-inline' ";
    style_src += kFontStyleSheetHost;
    // Browsers that support nonces ignore 'unsafe-inline' once a nonce is listed, so an empty one
    // must add nothing.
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

}  // namespace

std::string content_security_policy() {
    return policy({});
}

std::string content_security_policy(std::string_view style_nonce) {
    return policy(style_nonce);
}

}  // namespace kestro::config
