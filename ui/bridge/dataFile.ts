// A data file of the user's own, at an absolute path they chose.
import type { HostBridge } from "./hostBridge";
import { call, command } from "./protocol";

/** The file's whole text; rejects when the path is refused or the file cannot be read. */
export function readDataFile(bridge: HostBridge, path: string): Promise<string> {
  return call(bridge, command.readDataFile, { path }) as Promise<string>;
}

/**
 * Replaces the file's whole text; rejects when the path is refused or the file cannot be written.
 * When another program changed the file since it was last read or written here, the file keeps
 * that version and `content` goes beside it: resolves with that copy's path, otherwise null.
 */
export async function writeDataFile(
  bridge: HostBridge,
  path: string,
  content: string,
): Promise<string | null> {
  const reply = await call(bridge, command.writeDataFile, { path, content });
  const kept = typeof reply === "object" && reply !== null ? (reply as { keptOurs?: unknown }) : {};
  return typeof kept.keptOurs === "string" ? kept.keptOurs : null;
}

/** Copies the file beside itself under a name no file has yet; resolves with the copy's path. */
export function keepDataFileAside(bridge: HostBridge, path: string): Promise<string> {
  return call(bridge, command.keepDataFileAside, { path }) as Promise<string>;
}
