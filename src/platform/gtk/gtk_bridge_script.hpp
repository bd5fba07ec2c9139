#pragma once
#include <string>
#include <string_view>

namespace kestro {

// Name of the page's message handler that carries every call to the host.
inline constexpr std::string_view kMessageHandlerName = "kestro";

// Runs in the main frame before any of the page's own scripts: defines window.__KESTRO_HOST__,
// through which the UI layer calls commands and receives the host's events. Every message carries
// the page key (the command table's), which stays in this closure: sub-frames of any origin can
// reach the message handler, but not this frame's variables.
inline constexpr std::string_view kBridgeScriptTemplate = R"JS((() => {
  const key = __KESTRO_PAGE_KEY__;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestro;
  if (!channel || window.__KESTRO_HOST__) return;
  const listeners = new Map();
  const host = {
    invoke(command, args) {
      return channel.postMessage({ cmd: String(command), args: args === undefined ? {} : args, key });
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => { set.delete(handler); };
    },
    emit(event, payload) {
      for (const handler of [...(listeners.get(event) || [])]) {
        try { handler(payload); } catch (error) { console.error(error); }
      }
    },
  };
  Object.defineProperty(window, "__KESTRO_HOST__", { value: Object.freeze(host) });
})();)JS";

// The bridge script with `page_key` (letters, digits, '-' and '_') built in.
inline std::string bridge_script(std::string_view page_key) {
    constexpr std::string_view placeholder = "__KESTRO_PAGE_KEY__";
    std::string script(kBridgeScriptTemplate);
    script.replace(script.find(placeholder), placeholder.size(),
                   "\"" + std::string(page_key) + "\"");
    return script;
}

}  // namespace kestro
