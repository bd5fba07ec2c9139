#pragma once
// The program's own URI scheme: the UI layer served from the packed asset table in memory.
#include <webkit2/webkit2.h>

#include "lib/bridge/assets.hpp"

namespace kestro::gtk {

// Registers the scheme on `context` as secure and CORS-enabled; requests are answered from
// `assets`, which must outlive the context.
void serve_own_scheme(WebKitWebContext* context, const assets::AssetTable& assets);

}  // namespace kestro::gtk
