import type { HostBridge } from "./hostBridge";

export function enableAutostart(bridge: HostBridge): Promise<void> {
  return bridge.invoke<void>("autostart|enable");
}

export function disableAutostart(bridge: HostBridge): Promise<void> {
  return bridge.invoke<void>("autostart|disable");
}

export function isAutostartEnabled(bridge: HostBridge): Promise<boolean> {
  return bridge.invoke<boolean>("autostart|is_enabled");
}
