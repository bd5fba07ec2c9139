// A data file of the user's own, at an absolute path they chose.
import type { HostBridge } from "./hostBridge";
import { call, command } from "./protocol";

/** The file's whole text; rejects when the path is refused or the file cannot be read. */
export function readDataFile(bridge: HostBridge, path: string): Promise<string> {
  return call(bridge, command.readDataFile, { path }) as Promise<string>;
}

/** Replaces the file's whole text; rejects when the path is refused or the file cannot be written. */
export function writeDataFile(bridge: HostBridge, path: string, content: string): Promise<void> {
  return call(bridge, command.writeDataFile, { path, content }) as Promise<void>;
}

/** Copies the file beside itself under a name no file has yet; resolves with the copy's path. */
export function keepDataFileAside(bridge: HostBridge, path: string): Promise<string> {
  return call(bridge, command.keepDataFileAside, { path }) as Promise<string>;
}
