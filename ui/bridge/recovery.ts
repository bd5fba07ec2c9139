// The recovery file: where the board goes at exit when its own file cannot be written.
import type { HostBridge } from "./hostBridge";
import { call, command } from "./protocol";

export interface KeptRecovery {
  path: string;
  contents: string;
}

/** Writes `contents` to the recovery file; resolves with the absolute path written. */
export function writeRecovery(bridge: HostBridge, contents: string): Promise<string> {
  return call(bridge, command.writeRecovery, { contents }) as Promise<string>;
}

/** The recovery file left by an earlier run, or null when there is none. */
export async function readRecovery(bridge: HostBridge): Promise<KeptRecovery | null> {
  const kept = await call(bridge, command.readRecovery);
  if (typeof kept !== "object" || kept === null) return null;
  const { path, contents } = kept as Record<string, unknown>;
  return typeof path === "string" && typeof contents === "string" ? { path, contents } : null;
}

export function discardRecovery(bridge: HostBridge): Promise<void> {
  return call(bridge, command.discardRecovery) as Promise<void>;
}
