// The program as a whole: its version, its host's name, and its orderly end and update check,
// which the host starts from the tray or at exit.
import type { HostBridge } from "./hostBridge";
import { call, command, event, on, operation } from "./protocol";

/** The program's version text, e.g. "0.30.0". */
export function getVersion(bridge: HostBridge): Promise<string> {
  return call(bridge, operation.appVersion) as Promise<string>;
}

/** The computer's name as the host reads it. */
export function getHostname(bridge: HostBridge): Promise<string> {
  return call(bridge, command.getHostname) as Promise<string>;
}

/** The host is about to end the program and waits for `reportFlushed` (or a bounded time). */
export function onFlushSave(bridge: HostBridge, handler: () => void): () => void {
  return on(bridge, event.flushSave, handler);
}

/** Tells the host, waiting to end the program, that a save is under way: it waits longer. */
export function reportSaving(bridge: HostBridge): Promise<void> {
  return call(bridge, operation.appSaving) as Promise<void>;
}

/** Tells the host that every pending write has finished, so the program may end. */
export function reportFlushed(bridge: HostBridge): Promise<void> {
  return call(bridge, operation.appFlushed) as Promise<void>;
}

/** The user chose "Check for Updates" in the tray menu. */
export function onCheckForUpdate(bridge: HostBridge, handler: () => void): () => void {
  return on(bridge, event.checkForUpdate, handler);
}
