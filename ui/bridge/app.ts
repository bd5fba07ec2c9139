import type { HostBridge } from "./hostBridge";

/** The program's version text, e.g. "0.30.0". */
export function getVersion(bridge: HostBridge): Promise<string> {
  return bridge.invoke<string>("app|version");
}
