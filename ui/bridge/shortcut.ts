import type { HostBridge } from "./hostBridge";
import { call, command } from "./protocol";

/** Replaces the global shortcut; rejects with the shortcut service's text, and then none is set. */
export function changeShortcut(bridge: HostBridge, accelerator: string): Promise<void> {
  return call(bridge, command.changeShortcut, { newShortcut: accelerator }) as Promise<void>;
}

/**
 * The key the desktop bound for the shortcut, in its own words, where the desktop manages it and
 * bound another than the one asked for; otherwise "".
 */
export function desktopTrigger(bridge: HostBridge): Promise<string> {
  return call(bridge, command.getShortcutTrigger) as Promise<string>;
}

/**
 * Lets go of the global shortcut while a new one is recorded, so that its keys reach the page;
 * `false` takes it again. A hide or a change takes it back too.
 */
export function suspendShortcut(bridge: HostBridge, suspended: boolean): Promise<void> {
  return call(bridge, command.suspendShortcut, { suspended }) as Promise<void>;
}
