import type { HostBridge } from "./hostBridge";

export interface FileFilter {
  name: string;
  extensions: string[];
}

/** Shows the native save dialog; resolves with the chosen absolute path, or null when cancelled. */
export function saveDialog(
  bridge: HostBridge,
  options: { defaultPath?: string; filters?: FileFilter[] },
): Promise<string | null> {
  return bridge.invoke<string | null>("dialog|save", options as Record<string, unknown>);
}
