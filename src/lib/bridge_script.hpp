#pragma once
#include <string_view>

namespace kestro {

// Name of the page's message handler that carries every call to the host.
inline constexpr std::string_view kMessageHandlerName = "kestro";

// Runs in the page before any of its own scripts: defines window.__KESTRO_HOST__, through which
// the UI layer calls commands and receives the host's events.
inline constexpr std::string_view kBridgeScript = R"JS((() => {
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kestro;
  if (!channel || window.__KESTRO_HOST__) return;
  const listeners = new Map();
  const host = {
    invoke(command, args) {
      return channel.postMessage({ cmd: String(command), args: args === undefined ? {} : args });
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

}  // namespace kestro
