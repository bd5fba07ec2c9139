import type { HostBridge } from "./hostBridge";

/** The event under which the host reports focus changes of the overlay window. */
export const FOCUS_CHANGED_EVENT = "window:focus-changed";

/** Calls `handler` with true when the overlay window gains the focus and false when it loses it. */
export function onFocusChanged(
  bridge: HostBridge,
  handler: (focused: boolean) => void,
): () => void {
  return bridge.listen<boolean>(FOCUS_CHANGED_EVENT, (payload) => handler(payload === true));
}
