import type { HostBridge } from "./hostBridge";
import { call, command } from "./protocol";

/** Replaces the global shortcut; rejects with the shortcut service's text, and then none is set. */
export function changeShortcut(bridge: HostBridge, accelerator: string): Promise<void> {
  return call(bridge, command.changeShortcut, { newShortcut: accelerator }) as Promise<void>;
}
