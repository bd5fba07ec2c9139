// The overlay window: showing and hiding it, where it goes, and what the host tells of it.
import type { HostBridge } from "./hostBridge";
import { call, command, event, on } from "./protocol";

export function showWindow(bridge: HostBridge): Promise<void> {
  return call(bridge, command.showWindow) as Promise<void>;
}

export function hideWindow(bridge: HostBridge): Promise<void> {
  return call(bridge, command.hideWindow) as Promise<void>;
}

/** Whether focus loss and a toggle may hide the overlay; the host keeps it on top while on. */
export function setAutoDismiss(bridge: HostBridge, enabled: boolean): Promise<void> {
  return call(bridge, command.setAutoDismiss, { enabled }) as Promise<void>;
}

/** Moves the overlay to the monitor of that name, when one is connected. */
export function setPreferredMonitor(bridge: HostBridge, name: string): Promise<void> {
  return call(bridge, command.setPreferredMonitor, { name }) as Promise<void>;
}

/** Calls `handler` with true when the overlay window gains the focus and false when it loses it. */
export function onFocusChanged(
  bridge: HostBridge,
  handler: (focused: boolean) => void,
): () => void {
  return on(bridge, event.windowFocusChanged, (payload) => handler(payload === true));
}

/** The host's toggle found the overlay up and wants it gone. */
export function onRequestHide(bridge: HostBridge, handler: () => void): () => void {
  return on(bridge, event.requestHide, handler);
}

/** The host has just shown the overlay window, by any path. */
export function onWindowShown(bridge: HostBridge, handler: () => void): () => void {
  return on(bridge, event.windowShown, handler);
}
