import type { HostBridge } from "./hostBridge";
import { call, operation } from "./protocol";

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** Shows the native save dialog; resolves with the chosen absolute path, or null when cancelled. */
export function saveDialog(
  bridge: HostBridge,
  options: { defaultPath?: string; filters?: FileFilter[] },
): Promise<string | null> {
  return call(bridge, operation.dialogSave, options) as Promise<string | null>;
}
