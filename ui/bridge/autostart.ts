import type { HostBridge } from "./hostBridge";
import { call, operation } from "./protocol";

export function enableAutostart(bridge: HostBridge): Promise<void> {
  return call(bridge, operation.autostartEnable) as Promise<void>;
}

export function disableAutostart(bridge: HostBridge): Promise<void> {
  return call(bridge, operation.autostartDisable) as Promise<void>;
}
